#pragma once
// A host that hands every call on to another (the headless host, say) and lets a test or
// benchmark watch the calls: each hook runs before the call is handed on, so a hook that
// throws pc::Stop ends the run there.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "pc/host.h"

namespace testing_support {

class WatchedHost : public pc::Host {
 public:
  explicit WatchedHost(std::unique_ptr<pc::Host> inner) : inner_(std::move(inner)) {}

  // Hooks, each optional.
  std::function<void(const pc::Screen&)> onUpdate;
  std::function<void(pc::WaitFor, const pc::Screen&)> onWait;
  std::function<void(pc::KeyEvent)> onKey;  // after each key handed out
  std::function<void(const pc::Screen&, const pc::Outcome&, const pc::Stop*)> onFinish;

  void update(const pc::Screen& screen) override;
  std::optional<pc::KeyEvent> nextKey() override;
  std::uint32_t ticks() override { return inner_->ticks(); }
  void wait(pc::WaitFor what, const pc::Screen& screen) override;
  void startTone(double frequency, double seconds) override {
    inner_->startTone(frequency, seconds);
  }
  int finish(const pc::Screen& screen, const pc::Outcome& outcome, const pc::Stop* stop) override;

 private:
  std::unique_ptr<pc::Host> inner_;
};

}  // namespace testing_support
