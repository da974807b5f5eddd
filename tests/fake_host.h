#pragma once
// A host for unit tests: keys given up front, a clock that moves one tick per wait, and a Stop
// when the program waits for a key that will never come. Also the checks and runs the tests
// share: an expected execution error, a program body run through the runner.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/host.h"
#include "runner/run.h"
#include "services/services.h"

namespace testing_support {

class FakeHost : public pc::Host {
 public:
  std::deque<pc::KeyEvent> keys;       // handed out oldest first, all available at once
  std::uint32_t now = pc::kNoonTicks;  // ticks since midnight
  int waits = 0, keyWaits = 0, updates = 0;
  std::vector<double> tones;  // frequency of each tone started
  int waitLimit = 1000000;    // a wait beyond this many stops the run

  void type(const std::string& text) {
    for (unsigned char c : text) keys.push_back({c, 0});
  }
  void press(std::uint8_t character, std::uint8_t scan) { keys.push_back({character, scan}); }

  void update(const pc::Screen&) override { ++updates; }
  std::optional<pc::KeyEvent> nextKey() override {
    if (keys.empty()) return std::nullopt;
    pc::KeyEvent key = keys.front();
    keys.pop_front();
    return key;
  }
  std::uint32_t ticks() override { return now; }
  void wait(pc::WaitFor what, const pc::Screen&) override {
    ++waits;
    if (what == pc::WaitFor::Key) {
      ++keyWaits;
      if (keys.empty()) throw pc::Stop{pc::StopReason::Keys};
    }
    if (waits > waitLimit) throw pc::Stop{pc::StopReason::Ticks};
    now = (now + 1) % pc::kTicksPerDay;
  }
  void startTone(double frequency, double) override { tones.push_back(frequency); }
  int finish(const pc::Screen&, const pc::Outcome& outcome, const pc::Stop*) override {
    return pc::exitStatus(outcome);
  }
};

// Expects `call` to end the program with execution error `code` (exit status 1).
inline void expectError(int code, const std::function<void()>& call) {
  try {
    call();
    ADD_FAILURE() << "no execution error, expected " << code;
  } catch (const svc::ProgramEnded& ended) {
    EXPECT_EQ(ended.error, code);
    EXPECT_EQ(pc::exitStatus(ended), 1);
  }
}

// Runs `body` through the runner as a program named "test" started with `args`; returns the
// exit status.
inline int runBody(std::vector<std::string> args, runner::ProgramBody body) {
  std::vector<char*> argv{const_cast<char*>("test")};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return runner::runProgram(static_cast<int>(argv.size() - 1), argv.data(), {"test", "1", "a test"},
                            body);
}

}  // namespace testing_support
