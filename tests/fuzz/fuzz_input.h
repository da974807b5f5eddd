#pragma once
// Helpers shared by the fuzz targets: reading choices from the input bytes, turning bytes into
// a valid key script, and running a program body the way the runner does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/cp437.h"
#include "pc/host.h"
#include "pc/render.h"
#include "platform/headless/snapshot.h"
#include "services/services.h"

namespace fuzzing {

// Takes values from the front of the input; an exhausted input gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  // Everything not yet taken.
  std::string_view rest() {
    std::string_view r(reinterpret_cast<const char*>(data_) + position_, size_ - position_);
    position_ = size_;
    return r;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Turns arbitrary bytes into a key script that the headless host accepts. Bytes below 32 pick
// the named keys (Enter most often, since it drives line input) and {wait N}; printable ASCII
// types itself, with `{` doubled; the rest type the code page 437 character of that byte.
inline std::string keyScriptFrom(Input& in) {
  static constexpr std::string_view kNamed[] = {
      "{Enter}", "{Enter}", "{Enter}", "{Enter}", "{Esc}", "{Backspace}", "{Left}",
      "{Right}", "{Up}",    "{Down}",  "{Home}",  "{End}", "{PgUp}",      "{PgDn}",
      "{Ins}",   "{Del}",   "{F1}",    "{F10}",   "{F11}", "{F12}",       "{Tab}",
      "{Space}", "Y",       "N",       "X",       "Q",     " ",           "97",
      "",        "",        "",        ""};
  std::string script;
  while (!in.empty()) {
    const std::uint8_t b = in.byte();
    if (b >= 28 && b < 32) {
      // A pause: short ones mostly, now and then a long one.
      const std::uint8_t n = in.byte();
      script += "{wait " + std::to_string(b == 31 ? n * 257u : n) + "}";
    } else if (b < 32) {
      script += kNamed[b];
    } else if (b == '{') {
      script += "{{";
    } else if (b < 127) {
      script += static_cast<char>(b);
    } else {
      pc::appendUtf8(script, pc::cp437ToUnicode(b));
    }
  }
  return script;
}

// A broken promise is a finding like a crash: report it and abort.
inline void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// What every service call must leave behind, whatever the input was.
inline void checkScreen(const pc::Screen& s) {
  const auto cells = static_cast<std::size_t>(s.rows) * s.columns;
  require(s.chars.size() == cells, "one character per cell");
  require(s.mode != 0 || s.attrs.size() == cells, "one attribute per text cell");
  require(s.pixels.size() == static_cast<std::size_t>(s.width) * s.height, "pixel count");
  for (std::uint8_t p : s.pixels) require(p <= 15, "pixel colour index");
  require(s.cursorRow >= 1 && s.cursorRow <= s.rows, "cursor row");
  require(s.cursorColumn >= 0 && s.cursorColumn <= s.columns, "cursor column");
  for (std::uint8_t p : s.palette) require(p <= 63, "palette register");
  for (const auto& rgb : s.dac)
    for (std::uint8_t v : rgb) require(v <= 63, "DAC intensity");
}

// How a run ended.
struct Ending {
  bool stopped = false;  // a host Stop, not the program's end
  pc::Stop stop{pc::StopReason::Ticks};
  pc::Outcome outcome;
};

// Runs `body` on `host` as the runner does, checks the end and the screen left behind, and
// hands the end to the host's finish(). With `snapshot`, the final screen also goes through
// the picture and the JSON dump, as --png and --dump would take it.
template <typename Body>
Ending runOn(pc::Host& host, Body body, bool snapshot) {
  Ending end;
  svc::Services services(host);
  try {
    body(services);
    require(false, "a program body returned without ending");
  } catch (const svc::ProgramEnded& ended) {
    end.outcome = ended;
    require(pc::exitStatus(ended) == (ended.error ? 1 : 0), "exit status matches the error");
    require(!ended.error || ended.report.starts_with("Error "), "error report line");
    require(services.screen().mode == 0, "a program ends on the text screen");
  } catch (const pc::Stop& s) {
    end.stop = s;
    end.stopped = true;
  }
  checkScreen(services.screen());
  if (std::getenv("FUZZ_SHOW")) {
    std::fprintf(stderr, "end: %s %s\n",
                 end.stopped ? pc::stopReasonName(end.stop.reason).data() : "program",
                 end.outcome.report.c_str());
  }
  if (snapshot) {
    pc::Picture picture;
    pc::renderPicture(services.screen(), true, true, picture);
    require(picture.indices.size() == static_cast<std::size_t>(picture.width) * picture.height,
            "picture size");
    platform::RunSummary summary;
    summary.stop = end.stopped         ? std::string(pc::stopReasonName(end.stop.reason))
                   : end.outcome.error ? "error"
                                       : "ended";
    require(platform::dumpJson(services.screen(), summary).starts_with("{"), "dump");
  }
  host.finish(services.screen(), end.outcome, end.stopped ? &end.stop : nullptr);
  return end;
}

}  // namespace fuzzing
