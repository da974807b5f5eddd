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

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using testing_support::readFile;
using testing_support::TempDir;

struct Result {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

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
  Spawn spawn;
  change(spawn);
  return spawn;
}

// Runs BUILD_DIR/program with `args`.
Result run(const std::string& program, const std::vector<std::string>& args,
           const Spawn& spawn = {}) {
  TempDir io;
  const std::string outPath = spawn.output.empty() ? io.file("out") : spawn.output;
  const std::string errPath = io.file("err");
  const std::string path = std::string(BUILD_DIR) + "/" + program;
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    bool drop = false;
    for (const std::string& name : spawn.dropEnv) drop |= entry.starts_with(name + "=");
    if (!drop) env.push_back(*e);
  }
  for (const std::string& entry : spawn.addEnv) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  Result result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(spawn.input.c_str(), O_RDONLY);
    int out = -1;
    if (spawn.outputToClosedPipe) {
      int ends[2];
      if (pipe(ends) == 0) {
        close(ends[0]);
        out = ends[1];
      }
    } else {
      out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(120);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (spawn.fileSizeLimit >= 0) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(spawn.fileSizeLimit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execve(path.c_str(), argv.data(), env.data());
    _exit(121);
  }
  int wstatus = 0;
  for (int waited = 0; waitpid(pid, &wstatus, WNOHANG) == 0; ++waited) {
    if (waited == spawn.timeoutSeconds * 100) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    usleep(10000);
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (spawn.output.empty()) result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Replaces every "@" in the arguments with the directory `dir`.
std::vector<std::string> inDir(std::vector<std::string> args, const TempDir& dir) {
  for (std::string& a : args) {
    for (std::size_t at; (at = a.find('@')) != std::string::npos;) {
      a.replace(at, 1, dir.path().string());
    }
  }
  return args;
}

TEST(CommandLine, BadCommandLinesAreRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> args;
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
      // A recording is a GIF: another name would mislead.
      {{"--headless", "--record", "@/x.png"}, "x.png"},
      {{"--headless", "--record=@/x"}, ".gif"},
      {{"--headless", "--record", "@/x.gif.txt"}, "x.gif.txt"},
      {{"--record", "@/shot.png"}, ".gif"},
      {{"--terminal", "--record", "@/gif"}, ".gif"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = inDir(c.args, dir);
    std::string named = inDir({c.named}, dir)[0];
    std::string shown;
    for (const std::string& a : args) shown += "[" + a + "] ";
    Result r = run("hunchlot", args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    // One line naming the problem and pointing to the help, not the whole usage.
    std::vector<std::string> err = lines(r.err);
    ASSERT_EQ(err.size(), 1u) << shown << r.err;
    EXPECT_TRUE(err[0].starts_with("hunchlot: ")) << shown << err[0];
    EXPECT_NE(err[0].find(named), std::string::npos) << shown << err[0];
    EXPECT_TRUE(err[0].ends_with("try 'hunchlot --help'")) << shown << err[0];
    EXPECT_TRUE(fs::is_empty(dir.path())) << shown;
  }
}

TEST(CommandLine, AnExistingOutputFileIsLeftAloneOnARefusal) {
  TempDir dir;
  std::string dump = dir.file("dump.json");
  std::ofstream(dump) << "keep me";
  Result r = run("promo", {"--headless", "--dump", dump, "--ticks", "x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(readFile(dump), "keep me");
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
    for (const char* word :
         {"--headless", "--keys", "--ticks", "--clock", "--dump", "--png", "--scale",
          "--fullscreen", "--square-pixels", "--help", "--version", "-h,", "-V, -v", "{wait N}",
          "{F12}", "Alt+Enter", "--option=VALUE", "Exit status", "128+N"}) {
      EXPECT_NE(help.out.find(word), std::string::npos) << program << " " << word;
    }
    EXPECT_EQ(run(program, {"-h"}).out, help.out);
    // It reads whole in an 80-column terminal: no line wraps.
    for (const std::string& line : lines(help.out)) {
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
    Result r = run("promo", {option}, with([](Spawn& s) { s.output = "/dev/full"; }));
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  }
}

TEST(CommandLine, NoDisplayIsOneLineAndStatusTwo) {
  Result r = run("promo", {}, with([](Spawn& s) {
                   s.dropEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
                 }));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("promo: ")) << r.err;
}

TEST(CommandLine, WarningsStartWithTheProgramsName) {
  Result r = run("promo", {"--headless", "--ticks", "0"}, with([](Spawn& s) {
                   s.dropEnv = {"PCSCREENS_SIMD"};
                   s.addEnv = {"PCSCREENS_SIMD=bogus"};
                 }));
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("promo: PCSCREENS_SIMD: ")) << r.err;
}

TEST(CommandLine, SameArgumentsGiveTheSameFilesInEitherOptionForm) {
  TempDir dir;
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
  EXPECT_FALSE(readFile(dir.file("a.png")).empty());
  EXPECT_EQ(readFile(dir.file("a.png")), readFile(dir.file("b.png")));
}

TEST(CommandLine, ScriptedKeyEndsTheRun) {
  // promo ends on any key: the stop is the program's own end, with a clean exit.
  TempDir dir;
  Result r = run("promo", {"--headless", "--keys", "{wait 50}{F1}", "--dump", dir.file("d.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string dump = readFile(dir.file("d.json"));
  EXPECT_NE(dump.find("\"stop\": \"ended\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("\"mode\": 0"), std::string::npos) << dump;
}

// ---- outputs ----

// The files in `dir` besides those named: left-over temporary files show up here.
std::vector<std::string> otherFiles(const TempDir& dir, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

TEST(Outputs, FailedWritesLeaveTheExistingFileAsItWas) {
  // A file size limit below the dump's size (about 9 KB): the write fails with one line and
  // status 2, not death by SIGXFSZ, and the old file stays whole; no temporary file remains.
  TempDir dir;
  const std::string dump = dir.file("keep.json"), png = dir.file("keep.png");
  std::ofstream(dump) << "keep me";
  std::ofstream(png) << "keep me too";
  Result r = run("hunchlot", {"--headless", "--ticks", "300", "--dump", dump, "--png", png},
                 with([](Spawn& s) { s.fileSizeLimit = 4096; }));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(readFile(dump), "keep me");
  EXPECT_EQ(readFile(png), "keep me too");
  EXPECT_EQ(lines(r.err).size(), 2u) << r.err;  // one line for each output
  EXPECT_NE(r.err.find("cannot write " + dump + ": File too large"), std::string::npos) << r.err;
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
  Result files = run("promo", plus({"--dump", dir.file("d.json"), "--png", dir.file("p.png")}));
  ASSERT_EQ(files.status, 0) << files.err;
  Result dump = run("promo", plus({"--dump", "-", "--png", dir.file("q.png")}));
  EXPECT_EQ(dump.status, 0) << dump.err;
  EXPECT_EQ(dump.out, readFile(dir.file("d.json")));
  EXPECT_EQ(readFile(dir.file("q.png")), readFile(dir.file("p.png")));
  Result png = run("promo", plus({"--png", "-"}));
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, readFile(dir.file("p.png")));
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
    fs::create_directory(dir.file("sub"));
    std::ofstream(dir.file("first")) << "old";
    const std::string second = c.second(dir);
    Result r =
        run("promo", {"--headless", "--ticks", "5", "--dump", dir.file("first"), "--png", second});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find("same file"), std::string::npos) << c.name << r.err;
    EXPECT_EQ(readFile(dir.file("first")), "old") << c.name;
  }
}

TEST(Outputs, FifosSocketsAndDevicesAreRefusedBeforeTheRun) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  for (const std::string& target : {dir.file("fifo"), std::string("/dev/null")}) {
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
  EXPECT_FALSE(fs::is_symlink(dir.file("dump.json")));
  EXPECT_TRUE(readFile(dir.file("dump.json")).starts_with("{"));
}

TEST(Outputs, AReplacedFileKeepsItsPermissions) {
  TempDir dir;
  const std::string dump = dir.file("dump.json");
  std::ofstream(dump) << "old";
  fs::permissions(dump, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result r = run("promo", {"--headless", "--ticks", "5", "--dump", dump});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
