// SIGINT, SIGTERM, SIGHUP and the other signals that would end the process: a running program
// ends in an orderly way in either host, leaves no half-written file, and the process dies of
// the signal. A signal ignored at the start
// stays ignored. The window runs on SDL's offscreen display, so no X server is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/stop_signals.h"
#include "platform/window/window_host.h"
#include "runner/run.h"
#include "support/program_checks.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::readFile;
using testing_support::TempDir;

// The window host on SDL's offscreen display, without sound, drawn in software: the
// graphics libraries SDL would load otherwise keep memory to the end, which the leak checker
// of the sanitized build reports.
void useOffscreenDisplay() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

// A program of the build started in the background, its output going to files in `dir`.
class Child {
 public:
  Child(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
        int ignored = 0)
      : out_(dir.file("out")), err_(dir.file("err")) {
    const std::string path = std::string(BUILD_DIR) + "/" + program;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE})
        std::signal(number, SIG_DFL);
      const rlimit noCore{0, 0};  // SIGQUIT's default action would leave a core file
      setrlimit(RLIMIT_CORE, &noCore);
      if (ignored != 0) std::signal(ignored, SIG_IGN);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      dup2(open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
      dup2(open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The signal mask the kernel reports for the process ("SigCgt", "SigIgn"), 0 when gone.
  std::uint64_t mask(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with(field + ":"))
        return std::stoull(line.substr(field.size() + 1), nullptr, 16);
    }
    return 0;
  }
  static std::uint64_t bit(int number) { return std::uint64_t{1} << (number - 1); }

  // Waits until the program has its handler for `number` in place, so that a signal sent now
  // goes to the program and not to a process that has not got that far.
  bool handling(int number) const {
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
      if (mask("SigCgt") & bit(number)) return true;
    }
    return false;
  }
  void send(int number) const { kill(pid_, number); }

  // The wait status once the process has ended, or nothing within `limit`.
  std::optional<int> end(std::chrono::milliseconds limit) {
    for (auto until = std::chrono::steady_clock::now() + limit;;
         std::this_thread::sleep_for(10ms)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return status;
      }
      if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    }
  }
  std::string out() const { return readFile(out_); }
  std::string err() const { return readFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST(Signals, RunningProgramDiesOfTheSignalAndLeavesNoFiles) {
  struct Host {
    const char* name;
    bool window;
  } hosts[] = {{"headless", false}, {"window", true}};
  useOffscreenDisplay();
  for (const Host& host : hosts) {
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE}) {
      SCOPED_TRACE(std::string(host.name) + " " + strsignal(number));
      TempDir dir;
      fs::create_directory(dir.path() / "files");
      const std::string dump = dir.file("files/dump.json"), png = dir.file("files/shot.png");
      // The headless run would take a virtual day, far longer than the signal takes to come.
      Child child(dir, "promo",
                  host.window
                      ? std::vector<std::string>{"--scale", "1"}
                      : std::vector<std::string>{"--headless", "--dump", dump, "--png", png});
      ASSERT_TRUE(child.handling(number)) << child.err();
      std::this_thread::sleep_for(200ms);
      child.send(number);
      const std::optional<int> status = child.end(10s);
      ASSERT_TRUE(status) << "still running 10 s after the signal";
      ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status) << child.err();
      EXPECT_EQ(WTERMSIG(*status), number);
      EXPECT_EQ(child.out(), "");
      EXPECT_EQ(child.err(), "");
      EXPECT_TRUE(fs::is_empty(dir.path() / "files"));
    }
  }
}

TEST(Signals, SignalIgnoredAtTheStartStaysIgnored) {
  // As under nohup: the hangup is not the program's business, the termination still is.
  TempDir dir;
  Child child(dir, "promo", {"--headless"}, SIGHUP);
  ASSERT_TRUE(child.handling(SIGTERM)) << child.err();
  EXPECT_TRUE(child.mask("SigIgn") & Child::bit(SIGHUP));
  EXPECT_FALSE(child.mask("SigCgt") & Child::bit(SIGHUP));
  child.send(SIGHUP);
  EXPECT_FALSE(child.end(300ms)) << "a hangup ignored at the start ended the program";
  child.send(SIGTERM);
  const std::optional<int> status = child.end(10s);
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFSIGNALED(*status));
  EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

// ---- the window host in this process ----

struct WindowHostFixture : testing::Test {
  void SetUp() override {
    useOffscreenDisplay();
    std::string error;
    host = platform::makeWindowHost({1, false, false}, "signals", error);
    ASSERT_TRUE(host) << error;
  }
  std::unique_ptr<pc::Host> host;
  pc::Screen screen;
};

using WindowSignals = WindowHostFixture;

TEST_F(WindowSignals, NextCallStopsTheRunAndTheHandlersGoWithTheHost) {
  std::raise(SIGHUP);
  try {
    host->wait(pc::WaitFor::Tick, screen);
    FAIL() << "no stop after the signal";
  } catch (const pc::Stop& stop) {
    EXPECT_EQ(stop.reason, pc::StopReason::Signal);
    EXPECT_EQ(stop.signal, SIGHUP);
    EXPECT_EQ(host->finish(screen, {}, &stop), 128 + SIGHUP);
  }
  host.reset();
  struct sigaction now {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST_F(WindowSignals, SignalEndsTheWaitUnderAnErrorReport) {
  // After an execution error the window keeps the report up until a key comes; a signal
  // must end that wait too, and the runner then dies of it.
  std::raise(SIGTERM);
  const pc::Outcome outcome{6, "Error 6 at pgm-ctr: 1"};
  alarm(10);  // a wait that does not end kills the test instead of hanging it
  EXPECT_EQ(host->finish(screen, outcome, nullptr), 1);
  alarm(0);
  EXPECT_EQ(pc::caughtStopSignal(), SIGTERM);
}

TEST(WindowSignalsDeathTest, RunnerDiesOfTheSignal) {
  useOffscreenDisplay();
  EXPECT_EXIT(testing_support::runBody({"--scale", "1"}, testing_support::signalledBody(SIGINT)),
              testing::KilledBySignal(SIGINT), "");
}

}  // namespace
