#include "runner/run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/escaped.h"
#include "kit/options.h"
#include "kit/settings_file.h"
#include "kit/speed.h"
#include "kit/stop_signals.h"
#include "pc/exit_status.h"
#include "platform/headless/headless_host.h"
#include "platform/terminal/terminal_host.h"
#include "platform/window/window_loader.h"

namespace runner {

namespace {

// A host the command line can choose: its options and how to make it once they are read.
struct HostChoice {
  pc::HostOptions options;
  std::function<std::unique_ptr<pc::Host>(std::string& error)> make;
  pc::Speed* speed;  // the host's drawing pace; its default until --speed is given
};

// The options every host shares: what each host reads goes into these.
struct Settings {
  platform::HeadlessOptions headless;
  platform::WindowOptions window;
  platform::TerminalOptions terminal;
};

// The hosts, the default (the one without a selector) first.
std::vector<HostChoice> hostChoices(const ProgramInfo& info, Settings& settings) {
  std::vector<HostChoice> hosts;
  hosts.push_back({platform::windowHostOptions(settings.window),
                   [&settings, name = info.name](std::string& error) {
                     return platform::loadWindowHost(settings.window, name, error);
                   },
                   &settings.window.speed});
  hosts.push_back({platform::headlessHostOptions(settings.headless),
                   [&settings, name = info.name](std::string& error) {
                     settings.headless.programName = name;
                     try {
                       return platform::makeHeadlessHost(settings.headless);
                     } catch (const std::runtime_error& e) {
                       error = e.what();
                       return std::unique_ptr<pc::Host>();
                     }
                   },
                   &settings.headless.speed});
  hosts.push_back({platform::terminalHostOptions(settings.terminal),
                   [&settings, name = info.name](std::string& error) {
                     settings.terminal.programName = name;
                     return platform::makeTerminalHost(settings.terminal, error);
                   },
                   &settings.terminal.speed});
  return hosts;
}

std::string optionLine(const pc::CommandOption& option) {
  std::string shown = option.name;
  if (!option.valueName.empty()) shown += " " + option.valueName;
  std::string line = "  " + shown;
  // A long name has its help on the lines below.
  line += shown.size() < 17 ? std::string(18 - shown.size(), ' ') : "\n" + std::string(20, ' ');
  for (char c : option.help) {
    line += c;
    if (c == '\n') line += std::string(20, ' ');
  }
  return line + "\n";
}

// The options the settings file can set for `host`: its own and the common ones.
std::vector<const pc::CommandOption*> settingsTable(const HostChoice& host,
                                                    const std::vector<pc::CommandOption>& common) {
  std::vector<const pc::CommandOption*> table;
  for (const pc::CommandOption& option : host.options.options) table.push_back(&option);
  for (const pc::CommandOption& option : common) table.push_back(&option);
  return table;
}

std::string usage(const ProgramInfo& info, const std::vector<HostChoice>& hosts,
                  const std::vector<pc::CommandOption>& common) {
  const std::string& n = info.name;
  std::string text;
  for (const HostChoice& host : hosts) {
    std::string line = (text.empty() ? "Usage: " : "       ") + n;
    if (!host.options.selector.empty()) line += " " + host.options.selector;
    // Long lists go on below, lined up after the selector.
    const std::string indent(line.size() + 1, ' ');
    auto add = [&](const pc::CommandOption& option) {
      std::string item = "[" + option.name;
      if (!option.valueName.empty()) item += " " + option.valueName;
      item += "]";
      if (line.size() + 1 + item.size() > 80) {
        text += line + "\n";
        line = indent + item;
      } else {
        line += " " + item;
      }
    };
    for (const pc::CommandOption& option : common) add(option);
    for (const pc::CommandOption& option : host.options.options) add(option);
    text += line + "\n";
  }
  text += "       " + n + " --help | --version\n\n" + n + ": " + info.summary + ".\n";
  if (!info.keys.empty()) text += "\nKeys:\n" + info.keys;
  text +=
      "\n  -h, --help        show this help and exit\n"
      "  -V, -v, --version show the version and exit\n";
  for (const pc::CommandOption& option : common) text += optionLine(option);
  for (const HostChoice& host : hosts) {
    text += "\n" + host.options.heading + "\n";
    for (const pc::CommandOption& option : host.options.options) text += optionLine(option);
    if (!host.options.notes.empty()) text += host.options.notes + "\n";
    if (host.options.settingsFile) {
      text += pc::settingsHelp(info.name, settingsTable(host, common)) + "\n";
    }
  }
  text +=
      "\nOptions take their value as --option VALUE or --option=VALUE; each may be given\n"
      "once.\n"
      "Exit status:\n";
  for (const pc::ExitStatusMeaning& status : pc::kExitStatuses) {
    std::string code(status.status);
    text += "  " + code + std::string(code.size() < 7 ? 8 - code.size() : 1, ' ') +
            std::string(status.meaning) + "\n";
  }
  return text;
}

enum class Parse { Run, Done, Bad, Failed };

// Writes the help or version text; false (after one line on standard error) when standard
// output does not take it.
bool show(const ProgramInfo& info, const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", info.name.c_str(),
               std::strerror(errno));
  return false;
}

// The options of every host, read by the runner and handed to the chosen host.
std::vector<pc::CommandOption> commonOptions(const ProgramInfo& info,
                                             std::optional<pc::Speed>& speed, bool& shuffle) {
  std::vector<pc::CommandOption> options = {pc::speedOption(speed)};
  if (info.drawsRandom) {
    options.push_back({"--shuffle", "",
                       "seed the random generator from the clock at the start,\n"
                       "so that each run draws other numbers (default: the same\n"
                       "sequence every run; with --headless only together with\n"
                       "--clock, whose time is the seed)",
                       [&shuffle](std::string_view) -> std::string {
                         shuffle = true;
                         return "";
                       }});
  }
  return options;
}

// An argument as given: the option's name, and the value after '=' in a long option.
struct Argument {
  std::string_view text, name;
  std::optional<std::string_view> inlineValue;
};

Argument splitArgument(std::string_view text) {
  Argument a{text, text, std::nullopt};
  if (text.starts_with("--")) {
    if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
      a.name = text.substr(0, eq);
      a.inlineValue = text.substr(eq + 1);
    }
  }
  return a;
}

// Reads the command line into the hosts' options and the common ones.
class CommandLine {
 public:
  CommandLine(int argc, char** argv, const ProgramInfo& info, std::vector<HostChoice>& hosts,
              std::vector<pc::CommandOption>& common)
      : argc_(argc),
        argv_(argv),
        info_(info),
        hosts_(hosts),
        common_(common),
        firstOption_(hosts.size()) {}

  // The options the command line gave, by name.
  const std::set<std::string, std::less<>>& given() const { return given_; }

  // `chosen` is the host the command line names; `problem` says what is wrong with it.
  Parse read(std::size_t& chosen, std::string& problem) {
    for (i_ = 1; i_ < argc_; ++i_) {
      const Argument arg = splitArgument(argv_[i_]);
      read_.reset();
      if (std::optional<Parse> done = helpOrVersion(arg, problem)) return *done;
      if (arg.name.starts_with("--") && !given_.insert(std::string(arg.name)).second) {
        problem = "option " + pc::escaped(arg.name) + " is given twice";
        return Parse::Bad;
      }
      bool known = false;
      if (!readOption(arg, known, problem)) return Parse::Bad;
      if (known) continue;
      if (arg.text.starts_with("-") && arg.text != "-") {
        problem = "unknown option '" + pc::escaped(arg.text) + "'";
      } else {
        problem = "unexpected argument '" + pc::escaped(arg.text) + "'; " + info_.name +
                  " takes options only";
      }
      return Parse::Bad;
    }
    return chooseHost(chosen, problem);
  }

 private:
  // A value where the option takes none.
  static bool refuseValue(const Argument& arg, std::string& problem) {
    if (arg.inlineValue) problem = "option " + std::string(arg.name) + " takes no value";
    return arg.inlineValue.has_value();
  }

  std::optional<Parse> helpOrVersion(const Argument& arg, std::string& problem) {
    const bool help = arg.name == "--help" || arg.name == "-h";
    const bool version = arg.name == "--version" || arg.name == "-V" || arg.name == "-v";
    if (!help && !version) return std::nullopt;
    if (refuseValue(arg, problem)) return Parse::Bad;
    const std::string text =
        help ? usage(info_, hosts_, common_) : info_.name + " " + info_.version + "\n";
    return show(info_, text) ? Parse::Done : Parse::Failed;
  }

  // Hands the value of the option `arg` names to `candidate`; false when it is missing or
  // refused. An option several hosts have (--record) reads its value once for each.
  bool takeValue(const Argument& arg, const pc::CommandOption& candidate, std::string& problem) {
    std::string_view value;
    if (candidate.valueName.empty()) {
      if (refuseValue(arg, problem)) return false;
    } else if (arg.inlineValue) {
      value = *arg.inlineValue;
    } else if (read_) {
      value = *read_;
    } else if (i_ + 1 < argc_) {
      value = argv_[++i_];
      read_ = value;
    } else {
      problem = "option " + std::string(arg.name) + " needs a value";
      return false;
    }
    if (!candidate.opposite.empty() && given_.contains(candidate.opposite)) {
      problem = std::string(arg.name) + " does not go with " + candidate.opposite;
      return false;
    }
    problem = candidate.applyValue(value);
    return problem.empty();
  }

  // The option as one of the common ones, a host's selector or a host's own; `known` when it
  // is one of them. False when its value is refused.
  bool readOption(const Argument& arg, bool& known, std::string& problem) {
    for (const pc::CommandOption& candidate : common_) {
      if (arg.name != candidate.name) continue;
      if (!takeValue(arg, candidate, problem)) return false;
      known = true;
    }
    std::vector<std::size_t> owners;
    for (std::size_t h = 0; h < hosts_.size() && !known; ++h) {
      pc::HostOptions& host = hosts_[h].options;
      if (!host.selector.empty() && arg.name == host.selector) {
        if (refuseValue(arg, problem)) return false;
        if (selected_ && *selected_ != h) {
          problem = host.selector + " does not go with " + hosts_[*selected_].options.selector;
          return false;
        }
        selected_ = h;
        known = true;
        break;
      }
      for (const pc::CommandOption& candidate : host.options) {
        if (arg.name != candidate.name) continue;
        if (!takeValue(arg, candidate, problem)) return false;
        owners.push_back(h);
        break;
      }
    }
    // Only an option of one host ties the command line to that host.
    if (owners.size() == 1 && firstOption_[owners[0]].empty()) {
      firstOption_[owners[0]] = std::string(arg.name);
    }
    known = known || !owners.empty();
    return true;
  }

  // The host named, or the default; Bad when an option of another host was given.
  Parse chooseHost(std::size_t& chosen, std::string& problem) const {
    chosen = selected_.value_or(0);
    for (std::size_t h = 0; h < hosts_.size(); ++h) {
      if (h == chosen || firstOption_[h].empty()) continue;
      const pc::HostOptions& host = hosts_[h].options;
      if (!host.selector.empty()) {
        problem = firstOption_[h] + " works only with " + host.selector;
      } else {
        problem = firstOption_[h] + " is a " + host.name + " option and does not go with " +
                  hosts_[chosen].options.selector;
      }
      return Parse::Bad;
    }
    if (hosts_[chosen].options.check) problem = hosts_[chosen].options.check();
    return problem.empty() ? Parse::Run : Parse::Bad;
  }

  const int argc_;
  char** const argv_;
  const ProgramInfo& info_;
  std::vector<HostChoice>& hosts_;
  std::vector<pc::CommandOption>& common_;
  int i_ = 1;                                 // the argument being read
  std::optional<std::string_view> read_;      // the value read for the current option
  std::optional<std::size_t> selected_;       // the host a selector named
  std::set<std::string, std::less<>> given_;  // the options seen so far
  // The first option given of each host, for the "does not go with" message.
  std::vector<std::string> firstOption_;
};

// One line for an exception that ends the run.
std::string failureLine(const std::string& programName, const std::exception* failure) {
  if (failure == nullptr || dynamic_cast<const std::bad_alloc*>(failure) != nullptr) {
    return programName + ": out of memory";
  }
  return programName + ": internal error: " + pc::escaped(failure->what());
}

void reportFailure(const std::string& programName, const std::exception* failure) {
  std::fprintf(stderr, "%s\n", failureLine(programName, failure).c_str());
}

// Everything the command line (and the settings file) fills, with the hosts and common options
// that fill it; not moved, since the options refer to its members.
struct Configuration {
  explicit Configuration(const ProgramInfo& info)
      : hosts(hostChoices(info, settings)), common(commonOptions(info, speed, shuffle)) {}
  Configuration(const Configuration&) = delete;
  Configuration& operator=(const Configuration&) = delete;

  Settings settings;
  std::optional<pc::Speed> speed;
  bool shuffle = false;
  std::vector<HostChoice> hosts;
  std::vector<pc::CommandOption> common;
};

int startProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body) {
  auto config = std::make_unique<Configuration>(info);
  std::size_t chosen = 0;
  std::string problem;
  auto commandLine = std::make_unique<CommandLine>(argc, argv, info, config->hosts, config->common);
  Parse parsed = commandLine->read(chosen, problem);
  // A host with a settings file: the file is read into fresh options first, and the command
  // line read again over it, so that what the command line says wins.
  std::vector<std::string> settingsReport;
  if (parsed == Parse::Run && config->hosts[chosen].options.settingsFile) {
    auto fresh = std::make_unique<Configuration>(info);
    settingsReport = pc::applySettingsFile(pc::settingsPath(info.name),
                                           settingsTable(fresh->hosts[chosen], fresh->common));
    commandLine = std::make_unique<CommandLine>(argc, argv, info, fresh->hosts, fresh->common);
    parsed = commandLine->read(chosen, problem);
    config = std::move(fresh);
  }
  std::vector<HostChoice>& hosts = config->hosts;
  const bool shuffle = config->shuffle;
  // A headless run gives the same outputs every time: its seed must come from the command line.
  if (parsed == Parse::Run && shuffle && hosts[chosen].options.name == "headless" &&
      !commandLine->given().contains("--clock")) {
    problem = "--shuffle with --headless needs --clock, whose time is the seed";
    parsed = Parse::Bad;
  }
  switch (parsed) {
    case Parse::Done:
      return pc::kExitOk;
    case Parse::Failed:
      return pc::kExitUsage;
    case Parse::Bad:
      std::fprintf(stderr, "%s: %s; try '%s --help'\n", info.name.c_str(), problem.c_str(),
                   info.name.c_str());
      return pc::kExitUsage;
    case Parse::Run:
      break;
  }

  for (const std::string& line : settingsReport) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), line.c_str());
  }
  if (config->speed) *hosts[chosen].speed = *config->speed;
  std::string error;
  std::unique_ptr<pc::Host> host = hosts[chosen].make(error);
  if (!host) {
    std::fprintf(stderr, "%s: %s\n", info.name.c_str(), error.c_str());
    return pc::kExitUsage;
  }
  return runOnHost(
      std::move(host),
      [&body, shuffle](svc::Services& services) {
        if (shuffle) services.seedRandomAtStart();
        body(services);
      },
      info.name);
}

}  // namespace

namespace {

// The last resort when even an exception cannot be made (no memory left for it, as early as the
// start-up of the process): one line and the failure status instead of an abort.
[[noreturn]] void terminateInOrder() {
  const char* name = program_invocation_short_name;
  const ssize_t a = ::write(STDERR_FILENO, name, std::strlen(name));
  const ssize_t b = ::write(STDERR_FILENO, ": out of memory\n", 16);
  (void)a;
  (void)b;
  std::_Exit(pc::kExitFailure);
}

struct TerminateInOrder {
  TerminateInOrder() { std::set_terminate(terminateInOrder); }
};
// Made before the other objects of static storage, whose making may already run out of memory.
__attribute__((init_priority(101))) TerminateInOrder gTerminateInOrder;

}  // namespace

int runProgram(int argc, char** argv, const ProgramInfo& info, const ProgramBody& body) {
  try {
    return startProgram(argc, argv, info, body);
  } catch (const std::exception& e) {
    reportFailure(info.name, &e);
  } catch (...) {
    reportFailure(info.name, nullptr);
  }
  return pc::kExitFailure;
}

int runOnHost(std::unique_ptr<pc::Host> host, const ProgramBody& body,
              const std::string& programName) {
  pc::Outcome outcome;
  std::optional<pc::Stop> stop;
  std::optional<svc::Services> services;
  std::string failure;  // the line for an exception that ended the run
  try {
    services.emplace(*host);
    body(*services);
  } catch (const svc::ProgramEnded& ended) {
    outcome = ended;
  } catch (const pc::Stop& stopped) {
    stop = stopped;
  } catch (const std::exception& e) {
    failure = failureLine(programName, &e);
    stop = pc::Stop{pc::StopReason::Failed};
  }

  const pc::Screen blank;
  int status = pc::kExitFailure;
  try {
    status = host->finish(services ? services->screen() : blank, outcome, stop ? &*stop : nullptr);
  } catch (const std::exception& e) {
    reportFailure(programName, &e);
  }
  // Written once the host has given the terminal back, so that it stays visible.
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  if (!outcome.report.empty()) {
    const std::string line(pc::withoutLineEnd(outcome.report));
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  // A signal that came while the host finished counts as well: the files are whole by then.
  const int number =
      stop && stop->reason == pc::StopReason::Signal ? stop->signal : pc::caughtStopSignal();
  if (number != 0) {
    // Die of the signal, as an uncaught one would have ended the process.
    services.reset();
    host.reset();
    pc::dieOfSignal(number);
    return pc::kExitSignalBase + number;
  }
  return status;
}

}  // namespace runner
