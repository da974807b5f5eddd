// The command line of both programs, run as a user runs them: options, refusals, outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using testing_support::readFile;
using testing_support::TempDir;

struct Result {
  int status = -1;  // exit status, -1 when killed
  std::string out, err;
};

// Runs BUILD_DIR/program with `args`; `dropEnv` names environment variables to leave out.
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::vector<std::string>& dropEnv = {}) {
  TempDir io;
  const std::string outPath = io.file("out"), errPath = io.file("err");
  const std::string path = std::string(BUILD_DIR) + "/" + program;
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    bool drop = false;
    for (const std::string& name : dropEnv) drop |= entry.starts_with(name + "=");
    if (!drop) env.push_back(*e);
  }
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid;
  Result result;
  if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env.data()) == 0) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = readFile(outPath);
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
    std::vector<std::string> err = lines(r.err);
    ASSERT_GE(err.size(), 2u) << shown;
    EXPECT_TRUE(err[0].starts_with("hunchlot: ")) << shown << err[0];
    EXPECT_NE(err[0].find(named), std::string::npos) << shown << err[0];
    EXPECT_TRUE(err[1].starts_with("Usage: hunchlot")) << shown << err[1];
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
    for (const char* word : {"--headless", "--keys", "--ticks", "--clock", "--dump", "--png",
                             "--scale", "--fullscreen", "--square-pixels", "--help", "--version",
                             "{wait N}", "{F12}", "Alt+Enter", "--option=VALUE"}) {
      EXPECT_NE(help.out.find(word), std::string::npos) << program << " " << word;
    }
    Result version = run(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(program) + " 1.0\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST(CommandLine, NoDisplayIsOneLineAndStatusTwo) {
  Result r = run("promo", {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
  EXPECT_TRUE(r.err.starts_with("promo: ")) << r.err;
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

}  // namespace
