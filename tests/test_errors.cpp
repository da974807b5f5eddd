// Every execution error the services raise, as a program meets it: the report line on the
// screen and on standard error, the end of the program at the failing statement, exit status
// 1, the dump of the stop. Also out of memory for real, and inputs too big to be harmless.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hunchlot/hunchlot.h"
#include "runner/run.h"
#include "services/services.h"
#include "services/testhooks.h"
#include "support/program_checks.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using testing_support::readFile;
using testing_support::runBody;
using testing_support::TempDir;

// ---- one program per way of failing ----

// Each sets `at` to the source line of the failing statement, on the same line just before it.

void tableExhausted(svc::Services& s, int& at) {
  s.defineTextTable("only,\x1a");
  s.startProgram();
  s.readTextItem();
  at = __LINE__, s.readTextItem();
}
void tableWithoutEndByte(svc::Services& s, int& at) {
  s.defineTextTable("only");
  s.startProgram();
  s.readTextItem();
  at = __LINE__, s.readTextItem();
}
void colourOutOfRange(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.setColors(32);
}
void backgroundOutOfRange(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.setColors(1, 16);
}
void rowOutOfRange(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.moveCursor(26, 1);
}
void columnOutOfRange(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.moveCursor(1, 81);
}
void substringStart(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.substring("ABC", 0, 1);
}
void substringLength(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.substring("ABC", 1, -1);
}
void findTextStart(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.findText(0, "ABC", "B");
}
void unknownMode(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.setScreenMode(9);
}
void pixelOnTextScreen(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.setPixel(1, 1, 15);
}
void degenerateViewport(svc::Services& s, int& at) {
  s.startProgram();
  s.setScreenMode(7);
  at = __LINE__, s.setViewport(10, 10, 10, 50, true);
}
void captureOutsideViewport(svc::Services& s, int& at) {
  s.startProgram();
  s.setScreenMode(7);
  svc::Array store(2, 0, 2496);
  at = __LINE__, s.captureBlock(0, 0, 320, 8, store);
}
void placeWithoutStorage(svc::Services& s, int& at) {
  s.startProgram();
  s.setScreenMode(12);
  svc::Array store(2);
  at = __LINE__, s.placeBlock(0, 0, store, svc::blockReplace);
}
void integerOverflow(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.checkInteger(32767 + 1);
}
void storeOutOfRange(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.toInteger(32767.5);
}
void singleOverflow(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.toSingle(1e39L);
}
void quotientOverflow(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.divide(LDBL_MAX, 0.5L);
}
void badBounds(svc::Services& s, int& at) {
  s.startProgram();
  svc::Array a(2);
  at = __LINE__, s.allocateArray(a, 5, 4);
}
void tooManyBytes(svc::Services& s, int& at) {
  s.startProgram();
  svc::Array a(4);
  at = __LINE__, s.allocateArray(a, 0, 16383);
}
void indexPastUpper(svc::Services& s, int& at) {
  s.startProgram();
  svc::Array a(2, 0, 9);
  at = __LINE__, s.arrayElement(a, 10);
}
void elementOfUnallocated(svc::Services& s, int& at) {
  s.startProgram();
  svc::Array a(2);
  at = __LINE__, s.arrayElement(a, 0);
}
void allocatedTwice(svc::Services& s, int& at) {
  s.startProgram();
  svc::Array a(2);
  s.checkArrayUnallocated(a);
  s.allocateArray(a, 0, 2496);
  at = __LINE__, s.checkArrayUnallocated(a);
}
void integerDivisionByZero(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.integerDivide(7, 0);
}
void remainderByZero(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.integerRemainder(7, 0);
}
void divisionByZero(svc::Services& s, int& at) {
  s.startProgram();
  at = __LINE__, s.divide(1, 0);
}
void fillStorageExhausted(svc::Services& s, int& at) {
  s.startProgram();
  s.setScreenMode(12);
  s.printText("drawn before");
  svc::testhooks::setFillStorage(s, 1);
  at = __LINE__, s.fillRegion(320, 240, 4, 4);
}

struct Case {
  const char* name;
  int code;
  void (*body)(svc::Services&, int& at);
};

TEST(ExecutionErrors, EveryCodeEndsTheProgramWithItsReport) {
  const Case cases[] = {
      {"text table exhausted", 4, tableExhausted},
      {"text table without its end byte", 4, tableWithoutEndByte},
      {"setColors foreground 32", 5, colourOutOfRange},
      {"setColors background 16", 5, backgroundOutOfRange},
      {"moveCursor row 26", 5, rowOutOfRange},
      {"moveCursor column 81", 5, columnOutOfRange},
      {"substring start 0", 5, substringStart},
      {"substring length -1", 5, substringLength},
      {"findText start 0", 5, findTextStart},
      {"setScreenMode 9", 5, unknownMode},
      {"setPixel on the text screen", 5, pixelOnTextScreen},
      {"degenerate viewport in mode 7", 5, degenerateViewport},
      {"captureBlock past the right edge", 5, captureOutsideViewport},
      {"placeBlock without storage", 5, placeWithoutStorage},
      {"integer overflow", 6, integerOverflow},
      {"toInteger 32767.5", 6, storeOutOfRange},
      {"single-precision overflow", 6, singleOverflow},
      {"quotient overflow", 6, quotientOverflow},
      {"allocateArray upper below lower", 9, badBounds},
      {"allocateArray of 65536 bytes", 9, tooManyBytes},
      {"arrayElement past upper", 9, indexPastUpper},
      {"arrayElement without storage", 9, elementOfUnallocated},
      {"checkArrayUnallocated on storage", 10, allocatedTwice},
      {"integerDivide by 0", 11, integerDivisionByZero},
      {"integerRemainder by 0", 11, remainderByZero},
      {"divide by 0", 11, divisionByZero},
      {"fillRegion without working storage", 201, fillStorageExhausted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string dump = dir.file("dump.json");
    int at = 0;
    bool after = false;
    testing::internal::CaptureStderr();
    const int status = runBody({"--headless", "--dump", dump}, [&](svc::Services& s) {
      c.body(s, at);
      // The statements after the failing one must never run.
      after = true;
      s.printText("after");
      s.endProgram();
    });
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string report =
        "Error " + std::to_string(c.code) + " at pgm-ctr: " + std::to_string(at);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(after) << "the program went on after the error";
    EXPECT_EQ(err, report + "\n");
    const nlohmann::json d = nlohmann::json::parse(readFile(dump));
    EXPECT_EQ(d["stop"], "error");
    EXPECT_EQ(d["error"], c.code);
    EXPECT_EQ(d["exitStatus"], 1);
    // Back on the start-up text screen, with the report left on it in light grey.
    EXPECT_EQ(d["mode"], 0);
    const int row = d["cursor"][0].get<int>() - 1;
    ASSERT_GE(row, 0);
    EXPECT_TRUE(d["text"][row].get<std::string>().starts_with(report)) << d["text"][row];
    EXPECT_TRUE(d["attributes"][row].get<std::string>().starts_with("0707"))
        << d["attributes"][row];
  }
}

// ---- out of memory ----

// Takes every piece of heap that malloc will still give, largest pieces first, and hands it
// back at the end. The pieces are chained through their own first bytes, so holding them
// needs no memory of its own.
class Exhaustion {
 public:
  Exhaustion() {
    for (std::size_t size = 1 << 20; size >= sizeof(void*); size /= 2) {
      while (void* piece = std::malloc(size)) {
        *static_cast<void**>(piece) = pieces_;
        pieces_ = piece;
      }
    }
  }
  ~Exhaustion() { release(); }
  void release() {
    while (pieces_ != nullptr) {
      void* next = *static_cast<void**>(pieces_);
      std::free(pieces_);
      pieces_ = next;
    }
  }

 private:
  void* pieces_ = nullptr;
};

// promo's store of the ticker block, allocated when no memory is left; `at` is set to the line
// of the allocation.
void allocateWithoutMemory(svc::Services& s, int& at) {
  s.startProgram();
  s.setScreenMode(7);
  svc::Array store(2);
  s.checkArrayUnallocated(store);
  Exhaustion exhaustion;
  try {
    at = __LINE__, s.allocateArray(store, 0, 2496);
  } catch (const svc::ProgramEnded&) {
    // The report is made; the runner may have its memory back for the dump.
    exhaustion.release();
    throw;
  }
  s.endProgram();
}

// Runs `child` in a forked process and returns its wait status, and its peak resident size.
template <typename Child>
int inChild(Child child, long* maxResidentKb = nullptr) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int status = 97;
    try {
      status = child();
    } catch (...) {
    }
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (maxResidentKb != nullptr) *maxResidentKb = usage.ru_maxrss;
  return status;
}

TEST(ExecutionErrors, AllocationWithoutMemoryIsError7) {
  if (kSanitized) {
    GTEST_SKIP() << "AddressSanitizer ends the process on a failed allocation and reserves more "
                    "address space than a memory limit allows; this runs in the plain build";
  }
  TempDir dir;
  const std::string dump = dir.file("dump.json"), err = dir.file("err"), line = dir.file("line");
  const int status = inChild([&] {
    if (!std::freopen(err.c_str(), "w", stderr)) return 99;
    // A limit of address space a little above what the process uses now makes the heap end
    // where the limit is.
    rlimit limit{};
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    limit.rlim_cur = limit.rlim_max = pages * sysconf(_SC_PAGESIZE) + (64 << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 98;
    int at = 0;
    const int exitStatus = runBody({"--headless", "--dump", dump},
                                   [&](svc::Services& s) { allocateWithoutMemory(s, at); });
    std::ofstream(line) << at;
    return exitStatus;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "died of signal " << WTERMSIG(status) << ": " << readFile(err);
  EXPECT_EQ(WEXITSTATUS(status), 1) << readFile(err);
  EXPECT_EQ(readFile(err), "Error 7 at pgm-ctr: " + readFile(line) + "\n");
  const nlohmann::json d = nlohmann::json::parse(readFile(dump));
  EXPECT_EQ(d["error"], 7);
  EXPECT_EQ(d["mode"], 0);
}

// The executable BUILD_DIR/program with `args` in `dir`, under a limit of `addressSpace` bytes;
// the wait status, standard error in `err`.
int runUnderMemoryLimit(const std::string& program, const std::vector<std::string>& args,
                        const TempDir& dir, rlim_t addressSpace, std::string& err) {
  const std::string path = std::string(BUILD_DIR) + "/" + program, errPath = dir.file("err");
  const int status = inChild([&] {
    if (chdir(dir.path().c_str()) != 0 || !std::freopen(errPath.c_str(), "w", stderr)) return 99;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    rlimit limit{addressSpace, addressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) return 98;
    execv(path.c_str(), argv.data());
    return 97;
  });
  err = readFile(errPath);
  fs::remove(errPath);
  return status;
}

TEST(ExecutionErrors, OutOfMemoryOutsideTheProgramEndsInOrder) {
  // Limits from the least the process starts with up by 3 MiB: wherever the memory runs out
  // (start-up, the run, making the files), the run ends with status 0, 2 (an output could not
  // be made) or 3 (out of memory), one line on standard error, and either both files whole or
  // none at all; never an abort.
  if (kSanitized)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than a limit allows";
  const std::vector<std::string> args = {"--headless", "--ticks", "2000", "--dump",
                                         "a.json",     "--png",   "b.png"};
  std::string err;
  // The dynamic loader gives 127 while the libraries do not fit.
  rlim_t low = 1 << 20, high = 1 << 30;
  {
    TempDir dir;
    while (high - low > (64 << 10)) {
      const rlim_t middle = (low + high) / 2;
      const int status = runUnderMemoryLimit("promo", args, dir, middle, err);
      (WIFEXITED(status) && WEXITSTATUS(status) == 127 ? low : high) = middle;
    }
  }
  std::set<int> seen;
  for (rlim_t limit = high; limit < high + (3 << 20); limit += 32 << 10) {
    TempDir dir;
    const int status = runUnderMemoryLimit("promo", args, dir, limit, err);
    const std::string at = std::to_string(limit >> 10) + " KiB: " + err;
    ASSERT_TRUE(WIFEXITED(status)) << at << "died of signal " << WTERMSIG(status);
    const int code = WEXITSTATUS(status);
    seen.insert(code);
    if (code == 127) continue;  // a library that did not fit after all
    ASSERT_TRUE(code == 0 || code == 2 || code == 3) << at << "status " << code;
    if (code == 0) {
      EXPECT_EQ(err, "") << at;
      EXPECT_EQ(nlohmann::json::parse(readFile(dir.file("a.json")))["ticks"], 2000) << at;
      EXPECT_TRUE(readFile(dir.file("b.png")).ends_with(std::string("IEND\xae\x42\x60\x82", 8)))
          << at;
    } else {
      EXPECT_TRUE(err.starts_with("promo: ")) << at;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << at;
      EXPECT_TRUE(fs::is_empty(dir.path())) << at << "files left behind";
    }
  }
  EXPECT_TRUE(seen.count(3)) << "no run ran out of memory; the sweep missed the region";
  EXPECT_TRUE(seen.count(0)) << "no run had memory enough";
}

// ---- whole runs of the game ----

// The line of `statement` in a source file of the repository, 0 when it is not there.
int sourceLine(const std::string& file, const std::string& statement) {
  std::ifstream in(std::string(SOURCE_DIR) + "/" + file);
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find(statement) != std::string::npos) return number;
  }
  return 0;
}

// The game's main as the executable has it, in a child process with its own exit status.
struct ChildRun {
  int waitStatus = 0;
  long maxResidentKb = 0;
  std::string err;
};
ChildRun runGameInChild(const std::vector<std::string>& args) {
  TempDir dir;
  const std::string err = dir.file("err");
  ChildRun run;
  run.waitStatus = inChild(
      [&] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 99;
        std::vector<char*> pointers{const_cast<char*>("hunchlot")};
        for (const std::string& a : args) pointers.push_back(const_cast<char*>(a.c_str()));
        pointers.push_back(nullptr);
        return runner::runProgram(static_cast<int>(pointers.size() - 1), pointers.data(),
                                  {"hunchlot", "1.0", "a number-guessing game"}, hunchlot::runGame);
      },
      &run.maxResidentKb);
  run.err = readFile(err);
  return run;
}

TEST(ExecutionErrors, TriesPastTheIntegerRangeEndTheGame) {
  // 32767 wrong guesses; the next round's count is 32768.
  std::string keys = "k";
  for (int i = 0; i < 32767; ++i) keys += "1{Enter}";
  TempDir dir;
  const std::string dump = dir.file("dump.json");
  const ChildRun run = runGameInChild({"--headless", "--keys", keys, "--dump", dump});
  ASSERT_TRUE(WIFEXITED(run.waitStatus)) << run.err;
  EXPECT_EQ(WEXITSTATUS(run.waitStatus), 1);
  const int line = sourceLine("hunchlot/game.cpp", "game.tries = s.checkInteger(game.tries + 1)");
  ASSERT_GT(line, 0);
  EXPECT_EQ(run.err, "Error 6 at pgm-ctr: " + std::to_string(line) + "\n");
  const nlohmann::json d = nlohmann::json::parse(readFile(dump));
  EXPECT_EQ(d["stop"], "error");
  EXPECT_EQ(d["error"], 6);
  EXPECT_EQ(d["mode"], 0);
}

// The executable BUILD_DIR/program with `args`, standard input from `input`; the wait status,
// standard error in `err` and the peak resident size in `maxResidentKb`.
int runExecutable(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input, std::string& err, long* maxResidentKb = nullptr) {
  TempDir io;
  const std::string path = std::string(BUILD_DIR) + "/" + program, errPath = io.file("err");
  const int status = inChild(
      [&] {
        if (!std::freopen(errPath.c_str(), "w", stderr) ||
            !std::freopen(input.c_str(), "r", stdin)) {
          return 99;
        }
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        return 97;
      },
      maxResidentKb);
  err = readFile(errPath);
  return status;
}

TEST(ExecutionErrors, TriesPastTheIntegerRangeThroughTheCommandLine) {
  // The same 32768 guesses as a script of 256 KiB, beyond what one argument may hold, read by
  // the executable from a file and from standard input.
  std::string keys = "k";
  for (int i = 0; i < 32767; ++i) keys += "1{Enter}";
  ASSERT_GT(keys.size(), 128u * 1024);
  TempDir dir;
  const std::string script = dir.file("keys.txt"), dump = dir.file("dump.json");
  std::ofstream(script) << keys;
  const int line = sourceLine("hunchlot/game.cpp", "game.tries = s.checkInteger(game.tries + 1)");
  ASSERT_GT(line, 0);
  for (const std::string& source : {script, std::string("-")}) {
    std::string err;
    const int status =
        runExecutable("hunchlot", {"--headless", "--keys-file", source, "--dump", dump},
                      source == "-" ? script : "/dev/null", err);
    ASSERT_TRUE(WIFEXITED(status)) << source << err;
    EXPECT_EQ(WEXITSTATUS(status), 1) << source << err;
    EXPECT_EQ(err, "Error 6 at pgm-ctr: " + std::to_string(line) + "\n") << source;
    const nlohmann::json d = nlohmann::json::parse(readFile(dump));
    EXPECT_EQ(d["error"], 6) << source;
    fs::remove(dump);
  }
}

// ---- inputs too big to be harmless ----

TEST(HostileInput, KeysFileRunsInMemoryThatDoesNotGrowWithIt) {
  // The script is read in pieces: sixteen megabytes of keys cost no more memory than a few
  // (the run stops at the 24-hour limit, long before the keys are used up).
  auto peak = [](std::size_t keys) {
    TempDir dir;
    const std::string script = dir.file("keys.txt"), dump = dir.file("dump.json");
    // Written in pieces: a whole copy held here would be in the child's peak size too, as
    // the forked child shares this process's memory until it starts the program.
    std::ofstream out(script);
    out << "k";
    const std::string piece(64 << 10, '7');
    for (std::size_t left = keys; left > 0; left -= std::min(left, piece.size()))
      out.write(piece.data(), static_cast<std::streamsize>(std::min(left, piece.size())));
    out.close();
    std::string err;
    long kb = 0;
    const int status = runExecutable(
        "hunchlot", {"--headless", "--keys-file", script, "--dump", dump}, "/dev/null", err, &kb);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
    EXPECT_EQ(nlohmann::json::parse(readFile(dump))["stop"], "limit");
    return kb;
  };
  const long small = peak(2 << 20), large = peak(16 << 20);
  // Holding the script would cost 14 MB more. A sanitized build's figures say nothing: its
  // allocator keeps memory of its own.
  if (!kSanitized) {
    EXPECT_LT(large - small, 2 * 1024) << small << " kB against " << large << " kB";
  }
}

// hunchlot with `args`, its standard input from `input` (a path, or an endless pipe of fives
// when empty) and its temporary files directed to `tmp`. Ended by SIGALRM if it outlasts the
// alarm. The wait status; standard error in `err`.
int runOnEndlessInput(const std::vector<std::string>& args, const std::string& input,
                      const std::string& tmp, std::string& err) {
  TempDir io;
  const std::string path = std::string(BUILD_DIR) + "/hunchlot", errPath = io.file("err");
  const int status = inChild([&] {
    if (!std::freopen(errPath.c_str(), "w", stderr)) return 99;
    if (!input.empty()) {
      if (!std::freopen(input.c_str(), "r", stdin)) return 99;
    } else {
      int ends[2];
      if (pipe(ends) != 0) return 99;
      if (fork() == 0) {
        // The writer: fives until the reader is gone.
        close(ends[0]);
        signal(SIGPIPE, SIG_DFL);
        const std::string fives(4096, '5');
        while (write(ends[1], fives.data(), fives.size()) > 0) {
        }
        _exit(0);
      }
      close(ends[1]);
      if (dup2(ends[0], STDIN_FILENO) < 0) return 99;
      close(ends[0]);
    }
    setenv("TMPDIR", tmp.c_str(), 1);
    // A copy of the endless input would fill the disk: it ends the process instead.
    const rlimit fileSize{16 << 20, 16 << 20};
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 98;
    alarm(10);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    return 97;
  });
  err = readFile(errPath);
  return status;
}

TEST(HostileInput, KeysFromADeviceOrPipeAreReadAsTheyGo) {
  // Nothing of the script goes to disk: an endless device with a bad first byte is refused at
  // once, and an endless pipe of keys runs to its tick limit.
  TempDir dir, tmp;
  const std::string dump = dir.file("dump.json");
  std::string err;
  int status = runOnEndlessInput({"--headless", "--keys-file", "/dev/zero", "--dump", dump}, "",
                                 tmp.path().string(), err);
  ASSERT_TRUE(WIFEXITED(status)) << "still reading when the alarm came: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(err,
            "hunchlot: bad --keys-file /dev/zero: control character 0 in the key script at "
            "offset 0; name the key in braces, such as {Enter}\n");
  EXPECT_FALSE(fs::exists(dump));

  status = runOnEndlessInput({"--headless", "--keys-file", "-", "--ticks", "400", "--dump", dump},
                             "", tmp.path().string(), err);
  ASSERT_TRUE(WIFEXITED(status)) << "still reading when the alarm came: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_EQ(nlohmann::json::parse(readFile(dump))["stop"], "ticks");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(HostileInput, MegabyteKeyScriptRunsInBoundedMemory) {
  // A guess line takes 255 characters and ignores the rest: a million keys run through it,
  // one per tick, and the run stops when the script is used up.
  auto peak = [](std::size_t keys) {
    TempDir dir;
    const std::string dump = dir.file("dump.json");
    const ChildRun run =
        runGameInChild({"--headless", "--keys", "k" + std::string(keys, '7'), "--dump", dump});
    EXPECT_TRUE(WIFEXITED(run.waitStatus) && WEXITSTATUS(run.waitStatus) == 0) << run.err;
    const nlohmann::json d = nlohmann::json::parse(readFile(dump));
    EXPECT_EQ(d["stop"], "keys");
    EXPECT_EQ(d["ticks"], keys + 1);
    return run.maxResidentKb;
  };
  const long small = peak(1000), large = peak(1 << 20);
  // The script's text is held a few times over; anything kept per key is megabytes more.
  // AddressSanitizer keeps freed copies in its quarantine, which counts as resident.
  EXPECT_LT(large - small, (kSanitized ? 16 : 6) * 1024)
      << small << " kB against " << large << " kB";
}

TEST(HostileInput, ADeviceAsOutputIsRefusedAndLeftAlone) {
  // The dump named through a link to a device that takes nothing: the run refuses it before it
  // starts, says so and exits with 2, and neither the link nor the device is touched.
  TempDir dir;
  const std::string link = dir.file("full"), err = dir.file("err");
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  const std::string program = std::string(BUILD_DIR) + "/promo";
  const int status = inChild([&] {
    if (!std::freopen(err.c_str(), "w", stderr)) return 99;
    execl(program.c_str(), program.c_str(), "--headless", "--ticks", "5", "--dump", link.c_str(),
          nullptr);
    return 98;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_TRUE(
      readFile(err).starts_with("promo: cannot write " + link + ": it is not a regular file"))
      << readFile(err);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

}  // namespace
