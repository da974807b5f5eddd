// The command line of both programs, run as a user runs them: options, refusals, outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kit/escaped.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using testing_support::readFile;
using testing_support::TempDir;

// The outcome of one run(). A program that dies by a signal, the kill at the timeout included,
// leaves status at -1, which no real exit status can equal. out is filled when Spawn::output is
// empty and stays empty otherwise; err is read back either way.
struct Result {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

// What differs from a plain run. The defaults give an empty standard input, a captured standard
// output, the environment of the test itself and a minute to finish. outputToClosedPipe takes
// precedence over output when the child opens its standard output.
struct Spawn {
  std::vector<std::string> dropEnv;  // environment variables to leave out
  std::vector<std::string> addEnv;   // NAME=value entries added
  std::string input = "/dev/null";   // standard input
  std::string output;                // standard output; empty: a file read into Result::out
  bool outputToClosedPipe = false;   // standard output: a pipe nobody reads
  long fileSizeLimit = -1;           // RLIMIT_FSIZE in bytes, -1: none
  int timeoutSeconds = 60;           // then the program is killed (status -1)
};

// A Spawn with the changes `change` makes.
template <typename Change>
Spawn with(Change change) {
  // change() gets the defaults by reference and the result is returned by value, so a lambda that
  // captures by reference is done with its captures before the Spawn is used.
  Spawn spawn;
  change(spawn);
  return spawn;
}

// Runs BUILD_DIR/program with `args`.
Result run(const std::string& program, const std::vector<std::string>& args,
           const Spawn& spawn = {}) {
  // Holds the captured streams, apart from the directory a test uses for its own files, so a check
  // that the test's directory is empty is not upset by them.
  TempDir io;
  const std::string outPath = spawn.output.empty() ? io.file("out") : spawn.output;
  const std::string errPath = io.file("err");
  const std::string path = std::string(BUILD_DIR) + "/" + program;
  // execve takes pointers to non-const char and a list closed by a null pointer. The pointers lead
  // into path and args, which both outlive the fork; args must not be copied into a shorter-lived
  // list here.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  // An entry is dropped when it starts with the name and the equals sign, so "DISPLAY" removes
  // "DISPLAY=:0" but leaves "DISPLAY_X=1". The kept entries point into the environment of the test
  // process, which is itself left unchanged.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    bool drop = false;
    for (const std::string& name : spawn.dropEnv) drop |= entry.starts_with(name + "=");
    if (!drop) env.push_back(*e);
  }
  // Added entries do not replace one of the same name. A test that overrides a variable lists it
  // in dropEnv as well, or the environment would hold two entries for it.
  for (const std::string& entry : spawn.addEnv) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  Result result;
  // The argument and environment arrays are built before the fork, so the child has just system
  // calls left to make. It leaves through _exit, which does not flush the stdio buffers copied
  // from the test process; plain exit could print test output twice.
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(spawn.input.c_str(), O_RDONLY);
    int out = -1;
    if (spawn.outputToClosedPipe) {
      int ends[2];
      if (pipe(ends) == 0) {
        // With the read end closed in the one process that has it, the pipe has no reader. The
        // first write then raises SIGPIPE, or fails with EPIPE if the program ignores that signal.
        close(ends[0]);
        out = ends[1];
      }
    } else {
      out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 120 means a stream could not be opened, and 121 further down that the program could not be
    // started. The tests expect 0 or 2, so either value shows up as a failed status check and
    // tells where the child stopped.
    if (in < 0 || out < 0 || err < 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The limit survives execve and so binds the program under test. It holds for each file the
    // program writes, the captured standard error among them, so it must leave room for the
    // message. A write past it raises SIGXFSZ, or fails with EFBIG when the signal is ignored.
    if (spawn.fileSizeLimit >= 0) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(spawn.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(path.c_str(), argv.data(), env.data());
    // Reached only when execve fails, since on success it does not return.
    _exit(121);
  }
  int wstatus = 0;
  // WNOHANG makes waitpid return 0 while the child still runs, so the loop polls every 10 ms. A
  // timeout of 60 seconds is 6000 polls, one of 10 seconds is 1000; the real time is slightly
  // longer because the polling itself takes time.
  for (int waited = 0; waitpid(pid, &wstatus, WNOHANG) == 0; ++waited) {
    if (waited == spawn.timeoutSeconds * 100) {
      kill(pid, SIGKILL);
      // Waits without WNOHANG, so that the killed child is reaped and wstatus holds the signal.
      // WIFEXITED is then false and status keeps its -1.
      waitpid(pid, &wstatus, 0);
      break;
    }
    usleep(10000);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  // A target the test named itself, such as /dev/full, is not read back; the test looks at it on
  // its own if it needs to.
  if (spawn.output.empty()) result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

// Splits at line feeds. A final line feed adds no empty line: "a\n" gives one line, "a\n\n" two
// and "" none. "a" without its line feed also gives one, so a count of lines says nothing about
// how the text ends.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Replaces every "@" in the arguments with the directory `dir`.
std::vector<std::string> inDir(std::vector<std::string> args, const TempDir& dir) {
  // args came in by value, so the case tables keep their "@" and can be expanded again for another
  // directory. For a directory /tmp/d, "@/same" becomes "/tmp/d/same" and an argument without "@"
  // passes unchanged.
  for (std::string& a : args) {
    for (std::size_t at; (at = a.find('@')) != std::string::npos;) {
      a.replace(at, 1, dir.path().string());
    }
  }
  return args;
}

// Each row is a command line that must end with status 2, nothing on standard output and one line
// on standard error. The last check, on the empty directory, shows that no output file was created
// before the refusal, even where an earlier option on the line was valid.
TEST(CommandLine, BadCommandLinesAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
    // Expanded by inDir like the arguments, so "@/missing.txt" is looked for as the full path the
    // program was given. A short value such as "0" or "@" is a weak check; the status and the
    // shape of the line carry those rows.
    const char* named;  // the message names this
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"extra"}, "extra"},
      {{"--headless", "--ticks"}, "--ticks"},
      {{"--headless", "--ticks", "-1"}, "-1"},
      {{"--headless", "--ticks=abc"}, "abc"},
      {{"--headless", "--ticks", ""}, "--ticks"},
      {{"--headless", "--clock", "25:00:00"}, "25:00:00"},
      {{"--headless", "--clock=12:00"}, "12:00"},
      {{"--headless", "--clock", "24:00:00"}, "24:00:00"},
      {{"--headless", "--clock", "23:59:60"}, "23:59:60"},
      {{"--headless", "--ticks", "18446744073709551616"}, "18446744073709551616"},  // 2^64
      {{"--headless", "--keys", "\xff"}, "UTF-8"},
      {{"--"}, "--"},
      {{"--headless", "--keys", "{Nope}"}, "{Nope}"},
      {{"--headless", "--keys", "ab{Enter"}, "unclosed"},
      {{"--headless", "--keys", "{wait x}"}, "wait x"},
      {{"--headless=yes"}, "--headless"},
      {{"--headless", "--dump"}, "--dump"},
      {{"--headless", "--dump="}, "--dump"},
      {{"--headless", "--dump", "@/missing/dump.json"}, "@/missing/dump.json"},
      {{"--headless", "--png", "@/missing/shot.png"}, "@/missing/shot.png"},
      {{"--headless", "--png", "@"}, "@"},  // a directory
      {{"--headless", "--dump", "@/same", "--png", "@/same"}, "same file"},
      {{"--ticks", "5"}, "--ticks"},
      {{"--dump", "@/dump.json"}, "--dump"},
      {{"--keys=a"}, "--keys"},
      {{"--headless", "--scale", "2"}, "--scale"},
      {{"--headless", "--fullscreen"}, "--fullscreen"},
      {{"--scale", "0"}, "--scale"},
      {{"--scale", "17"}, "17"},
      {{"--scale"}, "--scale"},
      {{"--fullscreen=1"}, "--fullscreen"},
      {{"--fullscreen", "--windowed"}, "--windowed does not go with --fullscreen"},
      {{"--sound", "--mute"}, "--mute does not go with --sound"},
      {{"--square-pixels", "--no-square-pixels"}, "does not go with --square-pixels"},
      {{"--headless", "--windowed"}, "--windowed"},
      {{"--terminal", "--sound"}, "--sound"},
      {{"--headless", "--ticks", "1", "--ticks=2"}, "--ticks is given twice"},
      {{"--headless", "--keys", "a", "--headless"}, "--headless is given twice"},
      {{"--scale", "2", "--scale", "2"}, "--scale is given twice"},
      {{"--headless", "--ticks", "1573041"}, "1573041"},  // past the 24-hour limit
      {{"--headless", "--dump", "-", "--png", "-"}, "standard output"},
      {{"--headless", "--dump", "@/same", "--png", "@/./same"}, "same file"},
      {{"--headless", "--terminal"}, "--terminal"},
      {{"-hv"}, "-hv"},
      {{"--headless", "--keys-file", "@/missing.txt"}, "@/missing.txt"},
      {{"--headless", "--keys-file", "@"}, "Is a directory"},
      {{"--headless", "--keys-file", "-", "--keys", "a"}, "do not go together"},
      {{"--keys-file", "-"}, "works only with --headless"},
      {{"--headless", "--speed", "fast"}, "fast"},
      {{"--headless", "--speed", "0"}, "0"},
      {{"--speed=-2"}, "-2"},
      {{"--headless", "--speed"}, "--speed"},
      {{"--headless", "--speed", "2", "--speed=period"}, "--speed is given twice"},
      {{"--headless", "--shuffle"}, "--clock"},
      {{"--headless", "--shuffle", "--ticks", "5"}, "--clock"},
      {{"--shuffle=yes"}, "--shuffle takes no value"},
      // A recording is a GIF: another name would mislead.
      {{"--headless", "--record", "@/x.png"}, "x.png"},
      {{"--headless", "--record=@/x"}, ".gif"},
      {{"--headless", "--record", "@/x.gif.txt"}, "x.gif.txt"},
      {{"--record", "@/shot.png"}, ".gif"},
      {{"--terminal", "--record", "@/gif"}, ".gif"},
  };
  for (const Case& c : cases) {
    // A new directory for each row, so that the emptiness check at the end speaks of this row
    // alone.
    TempDir dir;
    std::vector<std::string> args = inDir(c.args, dir);
    std::string named = inDir({c.named}, dir)[0];
    std::string shown;
    // The brackets make an empty argument visible in a failure message: --ticks with an empty
    // value shows as "[--ticks] []".
    for (const std::string& a : args) shown += "[" + a + "] ";
    Result r = run("hunchlot", args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // One line naming the problem and pointing to the help, not the whole usage.
    std::vector<std::string> err = lines(r.err);
    // ASSERT rather than EXPECT, because err[0] is read next and does not exist when nothing was
    // printed. It ends the whole test, so the rows after a failing one are not run.
    ASSERT_EQ(err.size(), 1u) << shown << r.err;
    EXPECT_TRUE(err[0].starts_with("hunchlot: ")) << shown << err[0];
    EXPECT_NE(err[0].find(named), std::string::npos) << shown << err[0];
    EXPECT_TRUE(err[0].ends_with("try 'hunchlot --help'")) << shown << err[0];
    EXPECT_TRUE(fs::is_empty(dir.path())) << shown;
  }
}

TEST(Messages, ControlBytesOfWhatWasGivenAreWrittenOut) {
  // Pairs of raw text and its written-out form. Some literals are split because a \x escape takes
  // in every hex digit after it: in "\x9b2J" the 2 would join the number. The row with a zero byte
  // gives its length, since a plain literal would end there.
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"plain text, UTF-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2",
       "plain text, UTF-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2"},
      {"", ""},
      {"\x1b]0;INJECTED\x07", "\\e]0;INJECTED\\x07"},
      {"\x1b[2J\x1b]52;c;aGk=\x1b\\", "\\e[2J\\e]52;c;aGk=\\e\\\\"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string("\x00\x01\x1f\x7f", 4), "\\x00\\x01\\x1F\\x7F"},
      {"back\\slash \\e", "back\\\\slash \\\\e"},  // a backslash given never reads as an escape
      {"\xc2\x9b"
       "2J \xc2\x85",
       "\\xC2\\x9B2J \\xC2\\x85"},                       // C1 controls in UTF-8
      {"\xc2\xa0", "\xc2\xa0"},                          // the first character after them
      {"\xff\xfe \x80 \xc3", "\\xFF\\xFE \\x80 \\xC3"},  // not UTF-8; cut short at the end
      {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "\\xC0\\xAF \\xED\\xA0\\x80 \\xF4\\x90\\x80\\x80"},
      {"\xe2\x82"
       "x",
       "\\xE2\\x82x"},  // a sequence broken by an ASCII byte
  };
  // Well-formed UTF-8 passes through, while ESC gets the short form \e and other control bytes a
  // form such as \x07. Doubling a given backslash keeps the result unambiguous: typed "\e" comes
  // out as "\\e", which differs from a written-out ESC.
  for (const Case& c : cases) EXPECT_EQ(pc::escaped(c.text), c.shown) << c.shown;
  // Every byte alone is printable ASCII once written out.
  for (int b = 0; b < 256; ++b) {
    // From 0x80 on, a byte alone is not well-formed UTF-8, so it has to come out in hex, for
    // example 0xE9 as \xE9.
    const std::string shown = pc::escaped(std::string(1, static_cast<char>(b)));
    // The two bounds reject a raw high byte whether char is signed or not: signed it is negative
    // and fails the first, unsigned it fails the second.
    for (char c : shown) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b << ": " << shown;
  }
}

// The same escaping seen from outside: text that would drive a terminal is given as key name,
// option, value and path, and must come back written out in the message. The rows cover the
// arguments and a key script read from a file.
TEST(Messages, RefusalsRepeatNoControlByteOfTheInput) {
  TempDir dir;
  const std::string title = "\x1b]0;INJECTED\x07";
  const std::string script = dir.file("keys.txt");
  // The temporary stream is destroyed at the end of the statement, so the file is complete and
  // closed before the program opens it. The keys before the bad one are valid, so the message must
  // name the later one.
  std::ofstream(script) << "12{Enter}{" << title << "}";
  struct Case {
    std::vector<std::string> args;
    // Where the row includes the quotes, it also pins that the message quotes the value, as in
    // '\x9B2J'.
    const char* shown;  // the message shows the input so
  } cases[] = {
      {{"--headless", "--keys-file", script}, "unknown key {\\e]0;INJECTED\\x07}"},
      {{"--headless", "--keys", "{" + title + "}"}, "unknown key {\\e]0;INJECTED\\x07}"},
      {{"--headless", "--keys", "{wait \x1b[2J}"}, "{wait \\e[2J}"},
      {{"--\x1b[2J"}, "'--\\e[2J'"},
      {{"\x1b[2J\r"}, "'\\e[2J\\r'"},
      {{"--headless", "--ticks", "1\x1b[2J"}, "'1\\e[2J'"},
      {{"--headless", "--clock=\x07"}, "'\\x07'"},
      {{"--speed",
        "\x9b"
        "2J"},
       "'\\x9B2J'"},
      {{"--headless", "--dump", "@/" + title + "/d.json"}, "/\\e]0;INJECTED\\x07/d.json"},
      {{"--headless", "--keys-file", "@/\x1b[2J"}, "/\\e[2J"},
  };
  for (const Case& c : cases) {
    // One directory serves all rows, unlike in the refusal test above, because the key script
    // written into it is named in a row of the table.
    std::vector<std::string> args = inDir(c.args, dir);
    Result r = run("hunchlot", args);
    EXPECT_EQ(r.status, 2) << c.shown;
    EXPECT_NE(r.err.find(c.shown), std::string::npos) << c.shown << "\n" << r.err;
    ASSERT_TRUE(r.err.ends_with("\n")) << c.shown;
    // The closing line feed is the one control byte allowed. The bound of 0x80 is stricter than
    // escaped(), which lets well-formed UTF-8 through; it can hold here because the rows contain
    // none.
    for (char b : r.err.substr(0, r.err.size() - 1)) {
      // Where char is signed, a raw 0x9B would compare as a negative number, and the printed value
      // would be negative too.
      const auto byte = static_cast<unsigned char>(b);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F && byte < 0x80) << c.shown << ": byte " << int{byte};
    }
  }
}

// The dump path is valid in both runs, and the refusal comes from something else. Opening the
// output with truncation while the options are still being read would already have emptied the
// file.
TEST(CommandLine, AnExistingOutputFileIsLeftAloneOnARefusal) {
  TempDir dir;
  std::string dump = dir.file("dump.json");
  std::ofstream(dump) << "keep me";
  // The bad value comes after --dump, so the path has been read by the time the error is found.
  Result r = run("promo", {"--headless", "--dump", dump, "--ticks", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dump), "keep me");
  // Here --dump itself is what is refused, as it needs --headless.
  r = run("promo", {"--dump", dump});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dump), "keep me");
}

TEST(CommandLine, HelpAndVersion) {
  for (const char* program : {"hunchlot", "promo"}) {
    Result help = run(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: ") + program)) << help.out;
    // A sample of the options, key notations and section titles the help must mention. A new
    // option is not checked here until its name is added to the list.
    for (const char* word : {"--headless",      "--keys",      "--ticks",   "--clock",
                             "--dump",          "--png",       "--scale",   "--fullscreen",
                             "--square-pixels", "--help",      "--version", "-h,",
                             "-V, -v",          "{wait N}",    "{F12}",     "Alt+Enter",
                             "--option=VALUE",  "Exit status", "128+N",     "\nKeys:\n"}) {
      EXPECT_NE(help.out.find(word), std::string::npos) << program << " " << word;
    }
    EXPECT_EQ(run(program, {"-h"}).out, help.out);
    // It reads whole in an 80-column terminal: no line wraps.
    for (const std::string& line : lines(help.out)) {
      // size() counts bytes, which equals columns as long as the help is ASCII.
      EXPECT_LE(line.size(), 80u) << program << ": " << line;
    }
    for (const char* form : {"--version", "-V", "-v"}) {
      Result version = run(program, {form});
      EXPECT_EQ(version.status, 0) << form;
      EXPECT_EQ(version.out, std::string(program) + " 1.0\n") << form;
      EXPECT_EQ(version.err, "") << form;
    }
  }
}

TEST(CommandLine, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "--version"}) {
    // /dev/full opens normally and refuses the data with ENOSPC when it is written. A program that
    // ignores the result of its final flush would report success here.
    Result r = run("promo", {option}, with([](Spawn& s) { s.output = "/dev/full"; }));
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, NoDisplayIsOneLineAndStatusTwo) {
  // All three variables are removed: the first two lead to a display server, and SDL_VIDEODRIVER
  // can select a driver that needs none, with which the window would open and the run would go on.
  Result r = run("promo", {}, with([](Spawn& s) {
                   s.dropEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
                 }));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("promo: ")) << r.err;
}

TEST(CommandLine, WarningsStartWithTheProgramsName) {
  // The name is both dropped and added, so that a value set in the environment of the test run
  // cannot stand beside the bogus one. Status 0 with one line on standard error shows a warning,
  // not a refusal.
  Result r = run("promo", {"--headless", "--ticks", "0"}, with([](Spawn& s) {
                   s.dropEnv = {"PCSCREENS_SIMD"};
                   s.addEnv = {"PCSCREENS_SIMD=bogus"};
                 }));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("promo: PCSCREENS_SIMD: ")) << r.err;
}

TEST(CommandLine, TheWindowSettingsFileIsTheWindowsAlone) {
  TempDir config;
  fs::create_directory(config.path() / "hunchlot");
  std::ofstream(config.file("hunchlot/settings"))
      << "speed = slow\nspeed = 0.01\nfullscreen = yes\n";
  const std::string xdg = "XDG_CONFIG_HOME=" + config.path().string();
  // Headless runs never read it: the same outputs (its slow speed would change them), nothing
  // said.
  const std::vector<std::string> args = {"--headless", "--ticks", "5", "--dump", "-"};
  // The comparison run has no settings file prepared for it, and --dump - brings its result into
  // Result::out, where the two runs can be compared byte for byte.
  Result plain = run("hunchlot", args);
  Result withFile = run("hunchlot", args, with([&xdg](Spawn& s) {
                          s.dropEnv = {"XDG_CONFIG_HOME"};
                          s.addEnv = {xdg};
                        }));
  EXPECT_EQ(withFile.status, 0);
  EXPECT_EQ(withFile.err, "");
  EXPECT_EQ(withFile.out, plain.out);
  // A window run reports the bad line by file and line, then goes on (here to the missing
  // display).
  Result window =
      run("hunchlot", {}, with([&xdg](Spawn& s) {
            s.dropEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_CONFIG_HOME"};
            s.addEnv = {xdg};
          }));
  EXPECT_EQ(window.status, 2);
  const std::vector<std::string> err = lines(window.err);
  // Two lines: the skipped setting first, then the missing display that ends the run with status
  // 2. A complaint about the two valid lines of the file would make it more.
  ASSERT_EQ(err.size(), 2u) << window.err;
  EXPECT_EQ(err[0], "hunchlot: " + config.file("hunchlot/settings") +
                        ":1: speed takes instant, period or a positive number, not 'slow'; "
                        "line skipped");
  EXPECT_TRUE(err[1].starts_with("hunchlot: ")) << err[1];
}

TEST(CommandLine, SameArgumentsGiveTheSameFilesInEitherOptionForm) {
  TempDir dir;
  // The script waits 400 ticks but the run ends after 300, so the x is not typed and the stop
  // reason must be "ticks". 300 ticks are about 16.5 seconds, so a clock started at 23:59:50
  // passes midnight on the way.
  Result a =
      run("promo", {"--headless", "--ticks", "300", "--clock", "23:59:50", "--keys", "{wait 400}x",
                    "--dump", dir.file("a.json"), "--png", dir.file("a.png")});
  Result b = run("promo", {"--headless", "--ticks=300", "--clock=23:59:50", "--keys={wait 400}x",
                           "--dump=" + dir.file("b.json"), "--png=" + dir.file("b.png")});
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(a.err, "");
  std::string dump = readFile(dir.file("a.json"));
  EXPECT_NE(dump.find("\"stop\": \"ticks\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"ticks\": 300"), std::string::npos) << dump;
  EXPECT_EQ(dump, readFile(dir.file("b.json")));
  // Guards the comparison after it, since two empty files would be equal as well.
  EXPECT_FALSE(readFile(dir.file("a.png")).empty());
  EXPECT_EQ(readFile(dir.file("a.png")), readFile(dir.file("b.png")));
}

TEST(CommandLine, ScriptedKeyEndsTheRun) {
  // promo ends on any key: the stop is the program's own end, with a clean exit.
  TempDir dir;
  // No --ticks is given, so the end has to come from the key itself; the stop reason tells the two
  // kinds of end apart.
  Result r = run("promo", {"--headless", "--keys", "{wait 50}{F1}", "--dump", dir.file("d.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string dump = readFile(dir.file("d.json"));
  EXPECT_NE(dump.find("\"stop\": \"ended\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"mode\": 0"), std::string::npos) << dump;
}

// The secret number of the game after those of `won` (each guessed at once and played again),
// found from the hints to one guess per run.
int nextSecret(const std::vector<std::string>& options, const std::vector<int>& won) {
  // The opening keys, then one finished game for each number in won. For won = {97} the script
  // begins "{wait 10}k97{Enter}Y{Enter}", and the guess under test follows it.
  std::string before = "{wait 10}k";
  for (const int secret : won) before += std::to_string(secret) + "{Enter}Y{Enter}";
  int low = 1, high = 100;
  // A binary search over 1 to 100, with a whole run for each guess, so at most seven runs. For 97
  // the guesses are 50, 75, 88, 94 and 97. It relies on the options giving the same secret in each
  // run; otherwise the hints would contradict each other.
  while (low <= high) {
    const int guess = (low + high) / 2;
    std::vector<std::string> args = options;
    for (const std::string& a : {std::string("--headless"), std::string("--dump"), std::string("-"),
                                 std::string("--keys"), before + std::to_string(guess) + "{Enter}"})
      args.push_back(a);
    const Result r = run("hunchlot", args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The lowest line with an answer is the answer to this guess.
    const std::size_t win = r.out.rfind("You win!"), higher = r.out.rfind("Guess higher.");
    const std::size_t lower = r.out.rfind("Guess lower.");
    // Shifts a position by one so that 0 can mean "not found", since npos as the largest value
    // would win the max below.
    const auto last = [](std::size_t at) { return at == std::string::npos ? 0 : at + 1; };
    // Answers to earlier guesses may still be on the screen in the dump, such as the "You win!" of
    // a replayed game, so the one furthest down counts.
    const std::size_t answer = std::max({last(win), last(higher), last(lower)});
    if (answer == 0) {
      ADD_FAILURE() << "no answer to " << guess << ": " << r.out << r.err;
      // 0 lies outside 1 to 100, so it cannot pass for a secret number in the caller's comparison.
      return 0;
    }
    if (answer == last(win)) return guess;
    if (answer == last(higher)) {
      low = guess + 1;
    } else {
      high = guess - 1;
    }
  }
  // low has passed high: the hints left no number, which happens if the secret changed between
  // runs or a hint was misread.
  ADD_FAILURE() << "no secret number fits the hints";
  return 0;
}

std::vector<int> firstTwoSecrets(const std::vector<std::string>& options) {
  const int first = nextSecret(options, {});
  // The second search replays the first game with its known answer, so the generator has already
  // drawn once when the second secret is chosen.
  return {first, nextSecret(options, {first})};
}

TEST(CommandLine, ShuffleSeedsTheSecretsFromTheClock) {
  // Faithful by default: the generator is never seeded, whatever the time.
  EXPECT_EQ(firstTwoSecrets({}), (std::vector<int>{97, 21}));
  EXPECT_EQ(firstTwoSecrets({"--clock", "10:00:00"}), (std::vector<int>{97, 21}));

  // Headless, the seed is the virtual clock's start: the same arguments, the same secrets.
  const std::vector<int> ten = firstTwoSecrets({"--shuffle", "--clock", "10:00:00"});
  // Checks that the option has an effect at all, against the first number of the unseeded
  // sequence.
  EXPECT_NE(ten[0], 97);
  EXPECT_EQ(firstTwoSecrets({"--shuffle", "--clock", "10:00:00"}), ten);
  // One second is enough to change the pair. The pairs are compared as a whole, so one equal
  // number would be allowed.
  EXPECT_NE(firstTwoSecrets({"--shuffle", "--clock", "10:00:01"}), ten);

  // Only the program that draws numbers offers it.
  const Result promo = run("promo", {"--shuffle"});
  EXPECT_EQ(promo.status, 2);
  EXPECT_NE(promo.err.find("unknown option '--shuffle'"), std::string::npos) << promo.err;
}

// ---- outputs ----

// The files in `dir` besides those named: left-over temporary files show up here.
std::vector<std::string> otherFiles(const TempDir& dir, const std::vector<std::string>& known) {
  // Looks at one directory level. A known name that is missing is not reported; the tests check
  // the content of those files separately.
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

TEST(Outputs, FailedWritesLeaveTheExistingFileAsItWas) {
  // A file size limit below the outputs' sizes (the dump about 9 KB), as a full disk fails
  // them all: the first failure is one line and status 2, not death by SIGXFSZ, nothing after
  // it is put in place, the old files stay whole, and no temporary file remains.
  TempDir dir;
  // The first two targets exist before the run and must keep their content; the third does not
  // exist and must not appear. Together they cover both states a failed output can leave behind.
  const std::string dump = dir.file("keep.json"), png = dir.file("keep.png"),
                    gif = dir.file("run.gif");
  std::ofstream(dump) << "keep me";
  std::ofstream(png) << "keep me too";
  Result r = run("hunchlot",
                 {"--headless", "--ticks", "300", "--dump", dump, "--png", png, "--record", gif},
                 with([](Spawn& s) { s.fileSizeLimit = 4096; }));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(readFile(dump), "keep me");
  EXPECT_EQ(readFile(png), "keep me too");
  EXPECT_FALSE(fs::exists(gif));
  EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
  // The system's text for EFBIG, which a write returns only if SIGXFSZ has not ended the program
  // first.
  EXPECT_NE(r.err.find(": File too large"), std::string::npos) << r.err;
  EXPECT_EQ(otherFiles(dir, {"keep.json", "keep.png"}), std::vector<std::string>{});
}

TEST(Outputs, StandardOutputTakesEitherOutput) {
  TempDir dir;
  const std::vector<std::string> run300 = {"--headless", "--ticks", "300"};
  auto plus = [&](std::vector<std::string> more) {
    std::vector<std::string> args = run300;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // The files of this run are the reference for the two after it: the same arguments with one
  // output on standard output must give the same bytes.
  Result files = run("promo", plus({"--dump", dir.file("d.json"), "--png", dir.file("p.png")}));
  ASSERT_EQ(files.status, 0) << files.err;
  Result dump = run("promo", plus({"--dump", "-", "--png", dir.file("q.png")}));
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, readFile(dir.file("d.json")));
  EXPECT_EQ(readFile(dir.file("q.png")), readFile(dir.file("p.png")));
  Result png = run("promo", plus({"--png", "-"}));
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, readFile(dir.file("p.png")));
  // The child inherits the working directory of the test, so a "-" taken for a file name would
  // show up here.
  EXPECT_FALSE(fs::exists("-"));

  // Standard output that takes nothing: one line and status 2, whether full or a closed pipe.
  for (const Spawn& spawn : {with([](Spawn& s) { s.output = "/dev/full"; }),
                             with([](Spawn& s) { s.outputToClosedPipe = true; })}) {
    Result failed = run("promo", plus({"--png", "-"}), spawn);
    EXPECT_EQ(failed.status, 2) << failed.err;
    EXPECT_EQ(lines(failed.err).size(), 1u) << failed.err;
    EXPECT_NE(failed.err.find("cannot write standard output"), std::string::npos) << failed.err;
  }
}

TEST(Outputs, TwoNamesOfOneFileAreRefused) {
  struct Case {
    const char* name;
    // A function rather than a string, because the path depends on a directory made later and two
    // of the rows must first create the link in it.
    std::function<std::string(const TempDir&)> second;  // another name of dir/first
  } cases[] = {
      {"the same path", [](const TempDir& d) { return d.file("first"); }},
      {"a relative path", [](const TempDir& d) { return d.file("sub/../first"); }},
      {"a symbolic link",
       [](const TempDir& d) {
         fs::create_symlink(d.file("first"), d.file("link"));
         return d.file("link");
       }},
      {"a hard link",
       [](const TempDir& d) {
         fs::create_hard_link(d.file("first"), d.file("hard"));
         return d.file("hard");
       }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // "sub/../first" resolves only if sub exists. The file named first has to exist too before a
    // hard link to it can be made, so both are set up before second() is called.
    fs::create_directory(dir.file("sub"));
    std::ofstream(dir.file("first")) << "old";
    const std::string second = c.second(dir);
    Result r =
        run("promo", {"--headless", "--ticks", "5", "--dump", dir.file("first"), "--png", second});
    EXPECT_EQ(r.status, 2) << c.name;
    // A comparison of the path texts would catch the first row only; for the links it takes the
    // identity of the file behind the name.
    EXPECT_NE(r.err.find("same file"), std::string::npos) << c.name << r.err;
    EXPECT_EQ(readFile(dir.file("first")), "old") << c.name;
  }
}

TEST(Outputs, FifosSocketsAndDevicesAreRefusedBeforeTheRun) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string& target : {dir.file("fifo"), std::string("/dev/null")}) {
    // Opening a FIFO for writing blocks until someone opens it for reading, and nobody does here.
    // The short timeout turns such a hang into status -1 instead of a minute's wait.
    Result r = run("promo", {"--headless", "--ticks", "5", "--dump", target},
                   with([](Spawn& s) { s.timeoutSeconds = 10; }));
    EXPECT_EQ(r.status, 2) << target << " (-1: it hung)";
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
  }
}

TEST(Outputs, ALinkAsTheTargetIsReplacedAndWhatItPointsToKept) {
  // Writing through the link would let a planted link overwrite any file the user may write.
  TempDir dir;
  std::ofstream(dir.file("victim")) << "precious";
  fs::create_symlink(dir.file("victim"), dir.file("dump.json"));
  Result r = run("promo", {"--headless", "--ticks", "5", "--dump", dir.file("dump.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir.file("victim")), "precious");
  // The name now belongs to a regular file with the dump in it; the link itself is gone and its
  // target was not written.
  EXPECT_FALSE(fs::is_symlink(dir.file("dump.json")));
  EXPECT_TRUE(readFile(dir.file("dump.json")).starts_with("{"));
}

TEST(Outputs, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const std::string dump = dir.file("dump.json");
  std::ofstream(dump) << "old";
  // Mode 0640, chosen so that it differs from 0600 and from 0644, which a newly created file
  // commonly gets. A replacement that did not copy the mode would therefore be noticed.
  fs::permissions(dump, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result r = run("promo", {"--headless", "--ticks", "5", "--dump", dump});
  EXPECT_EQ(r.status, 0) << r.err;
  // The mask keeps the permission bits together with the set-id and sticky bits, so one of those
  // appearing would fail the comparison too.
  EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
