#include "runner/run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/stop_signals.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "platform/terminal/terminal_host.h"
#include "platform/window/window_host.h"

namespace runner {

namespace {

std::string usage(const ProgramInfo& info) {
  const std::string& n = info.name;
  std::string pad(n.size(), ' ');
  return "Usage: " + n + " [--scale N] [--fullscreen] [--square-pixels]\n" + "       " + n +
         " --headless [--keys SCRIPT] [--ticks N] [--clock HH:MM:SS] [--dump FILE] [--png FILE]\n" +
         "       " + n + " --terminal [--terminal-graphics blocks|sixel]\n" + "       " + n +
         " --help | --version\n" + "\n" + n + ": " + info.summary + ".\n" +
         R"(
Window (the default):
  --scale N         integer scale of the picture, 1..16 (default: the largest that fits)
  --fullscreen      start full screen
  --square-pixels   square pixels instead of the 4:3 picture of a PC monitor
  Alt+Enter switches between window and full screen; closing the window ends the program.

Headless (--headless): no window, no sound. A virtual clock counts PC timer ticks (18.2 a
second) and moves only while the program waits; the same arguments give the same outputs.
  --keys SCRIPT     the keys typed, one press per character; braces name other keys:
                    {Enter} {Esc} {Backspace} {Tab} {Space} {Left} {Right} {Up} {Down}
                    {Home} {End} {PgUp} {PgDn} {Ins} {Del} {F1}..{F12}; {{ types a {;
                    {wait N} lets N more ticks pass before the next key. Keys arrive one
                    per tick, the first one tick after the start.
  --ticks N         stop when the clock would move past N ticks after the start
                    (0: stop at the first wait)
  --clock HH:MM:SS  time of day at the start (default 12:00:00)
  --dump FILE       at the stop, write the screen state as one JSON object
  --png FILE        at the stop, write the picture as an 8-bit indexed PNG
  The run also stops when the program ends, when it waits for a key and the script has
  none left, and after 24 virtual hours.

Terminal (--terminal): in the terminal the program was started from (80x25 or larger),
also over SSH. Colours follow COLORTERM and TERM; Ctrl+C is a key, Ctrl+Z suspends.
  --terminal-graphics blocks|sixel
                    how the graphics screens are drawn: half-block characters or sixel
                    images (default: sixel when the terminal says it shows them)

Options take their value as --option VALUE or --option=VALUE.
Exit status: 0 after a normal end, 1 after an execution error, 2 for a bad command line,
an unwritable output file or no display.
)";
}

struct Options {
  bool headless = false;
  bool terminal = false;
  platform::HeadlessOptions headlessOptions;
  platform::TerminalOptions terminalOptions;
  std::string firstTerminalOption;
  platform::WindowOptions windowOptions;
  std::string firstHeadlessOption, firstWindowOption;  // for the "does not go with" message
};

enum class Parse { Run, Done, Bad };

bool parseCount(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Checks that `path` can be written without changing it: an existing file is opened for
// writing and left as it is, a new one is created and removed again.
bool checkWritable(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return true;
  }
  if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  error = std::strerror(errno);
  return false;
}

Parse parse(int argc, char** argv, const ProgramInfo& info, Options& options,
            std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> inlineValue;
    if (arg.starts_with("--")) {
      if (std::size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inlineValue = arg.substr(eq + 1);
      }
    }
    const std::string option(name);
    auto flag = [&]() {
      if (inlineValue) problem = "option " + option + " takes no value";
      return !inlineValue;
    };
    auto value = [&](std::string_view& out) {
      if (inlineValue) {
        out = *inlineValue;
        return true;
      }
      if (i + 1 >= argc) {
        problem = "option " + option + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
    };
    auto badValue = [&](std::string_view v, const char* expected) {
      problem = "bad value '" + std::string(v) + "' for " + option + ": " + expected;
      return Parse::Bad;
    };
    auto headlessOption = [&]() {
      if (options.firstHeadlessOption.empty()) options.firstHeadlessOption = option;
    };
    auto windowOption = [&]() {
      if (options.firstWindowOption.empty()) options.firstWindowOption = option;
    };
    std::string_view v;

    if (name == "--help") {
      if (!flag()) return Parse::Bad;
      std::fputs(usage(info).c_str(), stdout);
      return Parse::Done;
    } else if (name == "--version") {
      if (!flag()) return Parse::Bad;
      std::printf("%s %s\n", info.name.c_str(), info.version.c_str());
      return Parse::Done;
    } else if (name == "--headless") {
      if (!flag()) return Parse::Bad;
      options.headless = true;
    } else if (name == "--terminal") {
      if (!flag()) return Parse::Bad;
      options.terminal = true;
    } else if (name == "--terminal-graphics") {
      if (!value(v)) return Parse::Bad;
      if (v == "blocks") {
        options.terminalOptions.graphics = platform::TerminalOptions::Graphics::Blocks;
      } else if (v == "sixel") {
        options.terminalOptions.graphics = platform::TerminalOptions::Graphics::Sixel;
      } else {
        return badValue(v, "blocks or sixel");
      }
      if (options.firstTerminalOption.empty()) options.firstTerminalOption = option;
    } else if (name == "--keys") {
      if (!value(v)) return Parse::Bad;
      std::string error = platform::KeyScript::check(v);
      if (!error.empty()) {
        problem = "bad --keys: " + error;
        return Parse::Bad;
      }
      options.headlessOptions.keys = v;
      headlessOption();
    } else if (name == "--ticks") {
      std::uint64_t n;
      if (!value(v)) return Parse::Bad;
      if (!parseCount(v, std::numeric_limits<std::uint64_t>::max(), n)) {
        return badValue(v, "a whole number of ticks, 0 or more");
      }
      options.headlessOptions.ticks = n;
      headlessOption();
    } else if (name == "--clock") {
      if (!value(v)) return Parse::Bad;
      std::optional<std::uint32_t> start = platform::parseClockTime(v);
      if (!start) return badValue(v, "a time of day HH:MM:SS, 00:00:00 to 23:59:59");
      options.headlessOptions.startTicks = *start;
      headlessOption();
    } else if (name == "--dump" || name == "--png") {
      if (!value(v)) return Parse::Bad;
      if (v.empty()) return badValue(v, "a file name");
      (name == "--dump" ? options.headlessOptions.dumpPath : options.headlessOptions.pngPath) = v;
      headlessOption();
    } else if (name == "--scale") {
      std::uint64_t n;
      if (!value(v)) return Parse::Bad;
      if (!parseCount(v, 16, n) || n < 1) return badValue(v, "a whole number 1..16");
      options.windowOptions.scale = static_cast<int>(n);
      windowOption();
    } else if (name == "--fullscreen") {
      if (!flag()) return Parse::Bad;
      options.windowOptions.fullscreen = true;
      windowOption();
    } else if (name == "--square-pixels") {
      if (!flag()) return Parse::Bad;
      options.windowOptions.squarePixels = true;
      windowOption();
    } else if (arg.starts_with("-") && arg != "-") {
      problem = "unknown option '" + std::string(arg) + "'";
      return Parse::Bad;
    } else {
      problem =
          "unexpected argument '" + std::string(arg) + "'; " + info.name + " takes options only";
      return Parse::Bad;
    }
  }

  if (options.headless && options.terminal) {
    problem = "--headless and --terminal do not go together";
    return Parse::Bad;
  }
  if (!options.terminal && !options.firstTerminalOption.empty()) {
    problem = options.firstTerminalOption + " works only with --terminal";
    return Parse::Bad;
  }
  if (options.terminal && !options.firstWindowOption.empty()) {
    problem = options.firstWindowOption + " is a window option and does not go with --terminal";
    return Parse::Bad;
  }
  if (!options.headless && !options.firstHeadlessOption.empty()) {
    problem = options.firstHeadlessOption + " works only with --headless";
    return Parse::Bad;
  }
  if (options.headless && !options.firstWindowOption.empty()) {
    problem = options.firstWindowOption + " is a window option and does not go with --headless";
    return Parse::Bad;
  }
  const platform::HeadlessOptions& h = options.headlessOptions;
  if (!h.dumpPath.empty() && h.dumpPath == h.pngPath) {
    problem = "--dump and --png name the same file";
    return Parse::Bad;
  }
  for (const std::string* path : {&h.dumpPath, &h.pngPath}) {
    std::string error;
    if (!path->empty() && !checkWritable(*path, error)) {
      problem = "cannot write " + *path + ": " + error;
      return Parse::Bad;
    }
  }
  return Parse::Run;
}

}  // namespace

int runProgram(int argc, char** argv, const ProgramInfo& info, ProgramBody body) {
  Options options;
  std::string problem;
  switch (parse(argc, argv, info, options, problem)) {
    case Parse::Done:
      return 0;
    case Parse::Bad:
      std::fprintf(stderr, "%s: %s\n%s", info.name.c_str(), problem.c_str(), usage(info).c_str());
      return 2;
    case Parse::Run:
      break;
  }

  std::unique_ptr<pc::Host> host;
  if (options.headless) {
    options.headlessOptions.programName = info.name;
    host = platform::makeHeadlessHost(options.headlessOptions);
  } else if (options.terminal) {
    std::string error;
    host = platform::makeTerminalHost(options.terminalOptions, error);
    if (!host) {
      std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
      return 2;
    }
  } else {
    std::string error;
    host = platform::makeWindowHost(options.windowOptions, info.name, error);
    if (!host) {
      std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
      return 2;
    }
  }

  return runOnHost(std::move(host), body);
}

int runOnHost(std::unique_ptr<pc::Host> host, ProgramBody body) {
  pc::Outcome outcome;
  std::optional<pc::Stop> stop;
  std::optional<svc::Services> services;
  try {
    services.emplace(*host);
    body(*services);
  } catch (const svc::ProgramEnded& ended) {
    outcome = {ended.status, ended.error, ended.report};
  } catch (const pc::Stop& stopped) {
    stop = stopped;
  }

  if (!outcome.report.empty()) {
    std::string line = outcome.report;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  const pc::Screen blank;
  const int status =
      host->finish(services ? services->screen() : blank, outcome, stop ? &*stop : nullptr);

  // A signal that came while the host finished counts as well: the files are whole by then.
  const int number = stop && stop->reason == "signal" ? stop->signal : pc::caughtStopSignal();
  if (number != 0) {
    // Die of the signal, as an uncaught one would have ended the process.
    services.reset();
    host.reset();
    std::fflush(nullptr);
    std::signal(number, SIG_DFL);
    std::raise(number);
    return 128 + number;
  }
  return status;
}

}  // namespace runner
