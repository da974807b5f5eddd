/*
 * Turns the command line of a headless run into a filled HeadlessOptions. The handlers and the
 * closing check built here capture a reference to the caller's struct, so that struct must outlive
 * the returned pc::HostOptions. Each handler judges its own value and returns an error line, or an
 * empty string once the value is stored. Conflicts between options are left to the check, which
 * reads what the handlers stored and so has to run after them. The check also opens the key script
 * file and leaves it ready in keysSource.
 */
#include "platform/headless/headless_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "kit/escaped.h"
#include "kit/output_file.h"
#include "platform/headless/key_script.h"

namespace platform {

// Both accepted forms are brought to eight characters, so that every digit has a fixed place:
// 7:00:00 is parsed again as 07:00:00. The recursion goes one level deep, since the padded text no
// longer has seven characters.
std::optional<std::uint32_t> parseClockTime(std::string_view text) {
  // The hour may have one digit (7:00:00).
  if (text.size() == 7) return parseClockTime("0" + std::string(text));
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  int parts[3];
  for (int i = 0; i < 3; ++i) {
    // The pairs start at 0, 3 and 6, stepping over the colons at 2 and 5 that were checked above.
    char high = text[i * 3], low = text[i * 3 + 1];
    if (high < '0' || high > '9' || low < '0' || low > '9') return std::nullopt;
    parts[i] = (high - '0') * 10 + (low - '0');
  }
  // 24:00:00 and a leap second such as 23:59:60 are refused, so the second computed below is at
  // most 86399.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  // For 01:02:03 this is 3600 + 120 + 3 = 3723.
  const std::uint64_t seconds = parts[0] * 3600ull + parts[1] * 60ull + parts[2];
  return pc::ticksAtSecond(seconds);
}

std::string keysFileFault(const std::string& keysFile) {
  return "bad --keys-file " + pc::escaped(keysFile) + ": ";
}

namespace {

// Opens the --keys-file script. A regular file is checked whole now, read once in pieces, and
// read again from the same place by the run, so a fault anywhere refuses the run before it
// starts. A pipe, FIFO or device cannot be read twice: the run reads and checks it as it goes,
// and its first fault ends the run there. The problem as one line, empty when the script is
// ready.
std::string openKeysFile(HeadlessOptions& o) {
  const bool standardInput = o.keysFile == "-";
  const std::string shown = standardInput ? "standard input" : pc::escaped(o.keysFile);
  // The error number is a parameter because one caller passes EISDIR, which no failed call has put
  // in errno.
  auto cannot = [&](int error) { return "cannot read " + shown + ": " + std::strerror(error); };
  std::shared_ptr<std::FILE> file;
  if (standardInput) {
    // The deleter does nothing: stdin belongs to the process and must stay open when the last
    // reference goes.
    file = std::shared_ptr<std::FILE>(stdin, [](std::FILE*) {});
  } else {
    std::FILE* opened = std::fopen(o.keysFile.c_str(), "rb");
    if (opened == nullptr) return cannot(errno);
    file = std::shared_ptr<std::FILE>(opened, std::fclose);
  }
  struct stat status {};
  if (fstat(fileno(file.get()), &status) != 0) return cannot(errno);
  // On common systems fopen opens a directory for reading and only a later read fails, so a
  // directory is refused here, before the run.
  if (S_ISDIR(status.st_mode)) return cannot(EISDIR);
  if (S_ISREG(status.st_mode)) {
    // Redirected standard input need not stand at the start of its file, so the present place is
    // remembered. lseek is used because KeyScript reads through the descriptor, not through stdio.
    const off_t start = ::lseek(fileno(file.get()), 0, SEEK_CUR);
    if (start < 0) return cannot(errno);
    if (std::string error = KeyScript::check(file.get()); !error.empty()) {
      return keysFileFault(o.keysFile) + error;
    }
    // A check that finds no fault has read to the end of the file. Without this step the run would
    // find an empty script.
    if (::lseek(fileno(file.get()), start, SEEK_SET) < 0) return cannot(errno);
  }
  // Reached only when nothing failed, so a refused script leaves keysSource untouched.
  o.keysSource = std::move(file);
  return "";
}

}  // namespace

pc::HostOptions headlessHostOptions(HeadlessOptions& o) {
  pc::HostOptions host;
  host.name = "headless";
  host.selector = "--headless";
  host.heading =
      "Headless (--headless): no window, no sound. A virtual clock counts PC timer\n"
      "ticks (18.2 a second) and moves only while the program waits; the same\n"
      "arguments give the same outputs.";
  host.options = {
      {"--keys", "SCRIPT",
       "the keys typed, one press per character; braces name\n"
       "other keys: {Enter} {Esc} {Backspace} {Tab} {Space} {Left}\n"
       "{Right} {Up} {Down} {Home} {End} {PgUp} {PgDn} {Ins} {Del}\n"
       "{F1}..{F12}; {{ types a {; {wait N} lets N more ticks pass\n"
       "before the next key (at the end: before the script is used\n"
       "up). Keys arrive one per tick, the first one tick after\n"
       "the start.",
       [&o](std::string_view v) -> std::string {
         // The script is stored only once it is valid, since KeyScript's constructor throws on an
         // invalid one.
         std::string error = KeyScript::check(v);
         if (!error.empty()) return "bad --keys: " + error;
         o.keys = v;
         return "";
       }},
      {"--keys-file", "FILE",
       "the key script read from FILE (- for standard input), for\n"
       "scripts of any length; a pipe or device is checked as it is\n"
       "read, and its first fault ends the run with status 2",
       [&o](std::string_view v) -> std::string {
         // An empty name has to be refused here, because the check below takes an empty keysFile
         // to mean that the option was not given.
         if (v.empty()) return pc::badOptionValue("--keys-file", v, "a file name, or -");
         o.keysFile = v;
         return "";
       }},
      {"--ticks", "N",
       "stop when the clock would move past N ticks after the start\n"
       "(0: stop at the first wait)",
       [&o](std::string_view v) -> std::string {
         std::uint64_t n;
         // The bound passed is the whole 64-bit range, so a number that is merely too large gets
         // the message about the 24 hours below.
         if (!pc::parseWholeNumber(v, std::numeric_limits<std::uint64_t>::max(), n)) {
           return pc::badOptionValue("--ticks", v, "a whole number of ticks, 0 or more");
         }
         // A limit of exactly kTicksPerDay is still accepted.
         if (n > pc::kTicksPerDay) {
           return pc::badOptionValue("--ticks", v,
                                     "at most " + std::to_string(pc::kTicksPerDay) +
                                         ", the ticks of the 24 hours a run may last");
         }
         o.ticks = n;
         return "";
       }},
      {"--clock", "HH:MM:SS",
       "time of day at the start (default 12:00:00; the hour may\nhave one digit)",
       [&o](std::string_view v) -> std::string {
         std::optional<std::uint32_t> start = parseClockTime(v);
         if (!start) {
           return pc::badOptionValue("--clock", v,
                                     "a time of day H:MM:SS or HH:MM:SS, 0:00:00 to 23:59:59");
         }
         o.startTicks = *start;
         return "";
       }},
      {"--dump", "FILE",
       "at the stop, write the screen state as one JSON object\n(- for standard output)",
       [&o](std::string_view v) -> std::string {
         if (v.empty()) return pc::badOptionValue("--dump", v, "a file name");
         o.dumpPath = v;
         return "";
       }},
      {"--png", "FILE",
       "at the stop, write the picture as an 8-bit indexed PNG\n(- for standard output)",
       [&o](std::string_view v) -> std::string {
         if (v.empty()) return pc::badOptionValue("--png", v, "a file name");
         o.pngPath = v;
         return "";
       }},
      pc::recordOption(o.recordPath,
                       "the whole run as an animated GIF, looping: one frame per\n"
                       "visible change, each as long as it was shown on the\n"
                       "virtual clock, so the frames last exactly the ticks of\n"
                       "the run"),
  };
  host.notes =
      "  The run also stops when the program ends, when it waits for a key and the\n"
      "  script has none left, and after 24 virtual hours.";
  host.check = [&o]() -> std::string {
    if (!o.keysFile.empty()) {
      // Tested before the file is opened, so a contradictory command line consumes nothing from
      // it.
      if (!o.keys.empty()) return "--keys and --keys-file do not go together";
      if (std::string problem = openKeysFile(o); !problem.empty()) return problem;
    }
    if (o.dumpPath == pc::kStandardOutputName && o.pngPath == pc::kStandardOutputName) {
      return "only one of --dump and --png can be - (standard output)";
    }
    if (!o.dumpPath.empty() && !o.pngPath.empty() && pc::sameOutputFile(o.dumpPath, o.pngPath)) {
      return "--dump and --png name the same file";
    }
    // The loop goes over pointers to the fields themselves, so comparing an address tells which
    // option the message must name.
    for (const std::string* other : {&o.dumpPath, &o.pngPath}) {
      if (!o.recordPath.empty() && !other->empty() && pc::sameOutputFile(o.recordPath, *other)) {
        return std::string("--record and ") + (other == &o.dumpPath ? "--dump" : "--png") +
               " name the same file";
      }
    }
    // Conflicts between the paths are ruled out first, then each path is looked at alone. The
    // first problem found is the one reported.
    for (const std::string* path : {&o.dumpPath, &o.pngPath, &o.recordPath}) {
      if (path->empty()) continue;
      if (std::string problem = pc::checkOutputPath(*path); !problem.empty()) return problem;
    }
    return "";
  };
  return host;
}

}  // namespace platform
