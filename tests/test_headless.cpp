// The headless host: key script, virtual clock, stop reasons, signals, the JSON dump and the
// PNG snapshot; and the picture rendering both hosts share.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/png.h"
#include "pc/clock.h"
#include "pc/glyphs.h"
#include "pc/render.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "runner/run.h"
#include "services/services.h"
#include "support/program_checks.h"
#include "support/screens.h"
#include "test_files.h"

namespace {

using pc::KeyEvent;
using pc::Screen;
using pc::Stop;
using pc::WaitFor;
using platform::HeadlessOptions;

namespace fs = std::filesystem;

using testing_support::readFile;
using testing_support::runBody;
using testing_support::TempDir;

// An absent `ticks` sets no tick limit, so the run ends through its key script or at the day
// limit. Passing 0 is different: the first tick wait already stops.
std::unique_ptr<pc::Host> hostWith(const std::string& keys,
                                   std::optional<std::uint64_t> ticks = std::nullopt) {
  HeadlessOptions options;
  options.keys = keys;
  options.ticks = ticks;
  return platform::makeHeadlessHost(options);
}

// The reason of the Stop that `action` throws, or "none".
template <typename F>
std::string stopReason(F action) {
  // Only a Stop is turned into a name; any other exception passes through and fails the test. An
  // ASSERT inside `action` returns from the lambda alone, so the caller then sees "none" and its
  // own comparison fails as well.
  try {
    action();
  } catch (const Stop& stop) {
    return std::string(pc::stopReasonName(stop.reason));
  }
  return "none";
}

using testing_support::startScreen;

// ---- key script ----

struct Arrival {
  // The character is the code page 437 byte, or 0 for keys such as the arrows that have none. The
  // tick counts from the start of the run, not from midnight.
  int character, scan;
  std::uint64_t tick;
  bool operator==(const Arrival&) const = default;
};

// Lets a failed comparison print the keys readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const Arrival& a) {
  return out << "{" << a.character << "," << a.scan << " @" << a.tick << "}";
}

// Polls the host at every tick and notes when each key first becomes available.
std::vector<Arrival> arrivals(const std::string& script, std::uint64_t ticks) {
  auto host = hostWith(script);
  Screen screen;
  std::vector<Arrival> seen;
  // The Stop is swallowed on purpose: a script with a final wait ends the run before `ticks` is
  // reached, as "a{wait 1}" does, and the keys noted up to then are still the result.
  stopReason([&] {
    // Polling comes before the wait, so tick 0 is looked at too and a key that came before the
    // first wait would show up as an arrival at 0.
    for (std::uint64_t tick = 0; tick <= ticks; ++tick) {
      while (std::optional<KeyEvent> key = host->nextKey()) {
        seen.push_back({key->character, key->scan, tick});
      }
      host->wait(WaitFor::Tick, screen);
    }
  });
  return seen;
}

TEST(KeyScript, CharactersAndWaitsArriveOnTheirTicks) {
  // A key comes one tick after the one before it, plus any waits between them. In "a{wait 5}b",
  // 'a' comes at 1 and 'b' at 1 + 5 + 1 = 7; neighbouring waits add up, so {wait 2}{WAIT 3} gives
  // the same 7. Shifted and plain characters of one key share a scan code, and characters given as
  // UTF-8 beyond ASCII have scan code 0.
  struct Case {
    const char* script;
    std::vector<Arrival> expected;
  } cases[] = {
      {"", {}},
      {"a", {{'a', 30, 1}}},
      {"Q1!", {{'Q', 16, 1}, {'1', 2, 2}, {'!', 2, 3}}},
      {"zZ ,<", {{'z', 44, 1}, {'Z', 44, 2}, {' ', 57, 3}, {',', 51, 4}, {'<', 51, 5}}},
      {"0-=\\`'",
       {{'0', 11, 1}, {'-', 12, 2}, {'=', 13, 3}, {'\\', 43, 4}, {'`', 41, 5}, {'\'', 40, 6}}},
      {"/?;\t", {{'/', 53, 1}, {'?', 53, 2}, {';', 39, 3}, {'\t', 9 + 6, 4}}},
      {"{{}", {{'{', 26, 1}, {'}', 27, 2}}},
      {"a{wait 5}b", {{'a', 30, 1}, {'b', 48, 7}}},
      {"{wait 3}a", {{'a', 30, 4}}},
      {"a{wait 2}{WAIT 3}b{wait 0}c", {{'a', 30, 1}, {'b', 48, 7}, {'c', 46, 8}}},
      {"{enter}{ESC}", {{13, 28, 1}, {27, 1, 2}}},
      {"\xC3\xA9\xE2\x95\x94", {{0x82, 0, 1}, {0xC9, 0, 2}}},  // é and ╔ in UTF-8
      {"a{wait 1}", {{'a', 30, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::KeyScript::check(c.script), "") << c.script;
    // Twenty ticks reach well past the latest expected key, at 8, so a surplus key that arrived
    // late would be seen too.
    EXPECT_EQ(arrivals(c.script, 20), c.expected) << c.script;
  }
}

// Keys without a character are told apart by scan code alone, so a swapped pair in the name table
// shows up only there.
TEST(KeyScript, EveryBraceNameGivesItsKey) {
  struct Case {
    const char* name;
    int character, scan;
  } cases[] = {
      {"Enter", 13, 28}, {"Esc", 27, 1},   {"Backspace", 8, 14}, {"Tab", 9, 15},  {"Space", 32, 57},
      {"Left", 0, 75},   {"Right", 0, 77}, {"Up", 0, 72},        {"Down", 0, 80}, {"Home", 0, 71},
      {"End", 0, 79},    {"PgUp", 0, 73},  {"PgDn", 0, 81},      {"Ins", 0, 82},  {"Del", 0, 83},
      {"F1", 0, 59},     {"F2", 0, 60},    {"F3", 0, 61},        {"F4", 0, 62},   {"F5", 0, 63},
      {"F6", 0, 64},     {"F7", 0, 65},    {"F8", 0, 66},        {"F9", 0, 67},   {"F10", 0, 68},
      {"F11", 0, 133},   {"F12", 0, 134},
  };
  for (const Case& c : cases) {
    std::string script = std::string("{") + c.name + "}";
    std::vector<Arrival> expected = {{c.character, c.scan, 1}};
    // Two ticks are enough: a lone key is due at tick 1, and the extra tick would reveal a second
    // one.
    EXPECT_EQ(arrivals(script, 2), expected) << script;
  }
}

TEST(KeyScript, KeysWaitForTheProgramInTypingOrder) {
  // Nothing is lost when the program polls late: every key that has arrived is handed out,
  // oldest first, and a key still on its way is not.
  auto host = hostWith("ab{wait 10}c");
  Screen screen;
  // After five waits 'a' (tick 1) and 'b' (tick 2) have both arrived, while 'c' is due at 2 + 10 +
  // 1 = 13.
  for (int i = 0; i < 5; ++i) host->wait(WaitFor::Tick, screen);
  EXPECT_EQ(host->nextKey()->character, 'a');
  EXPECT_EQ(host->nextKey()->character, 'b');
  EXPECT_FALSE(host->nextKey());
}

TEST(KeyScript, MalformedScriptsAreRefused) {
  const char* cases[] = {
      "{Nope}",       "{Enter",     "ab{",       "{Ent{er}", "{}",   "{wait}", "{wait x}",
      "{wait -1}",    "{wait 1 2}", "{wait 1x}", "a\nb",     "\x7f", "\xff",   "\xC3",
      "\xE2\x82\xAC",  // the euro sign: not in code page 437
  };
  for (const char* script : cases) {
    // The two ways in must agree: check() describes the fault in its return value, and the
    // constructor refuses the same text by throwing.
    EXPECT_NE(platform::KeyScript::check(script), "") << script;
    EXPECT_THROW(platform::KeyScript{script}, std::invalid_argument) << script;
  }
}

TEST(KeyScript, AFileReadInPiecesGivesWhatTheTextGives) {
  // Pieces of the file end at 64 KiB; a brace, a UTF-8 character or a fault across that edge
  // reads as it does from the whole text, with the same offsets in the messages.
  const std::size_t edge = 64 * 1024;
  // With 65536 as the edge, the second case opens its brace at 65533, so the first piece ends in
  // "{En". The third puts the two bytes of one character on either side of the edge. The faulty
  // cases have their error past the edge, at it, and at the start of the fourth piece.
  const std::string cases[] = {
      "ab{Enter}{wait 3}c{wait 7}",
      std::string(edge - 3, 'x') + "{Enter}{wait 2}y",
      std::string(edge - 1, 'x') + "\xC3\xA9z",
      std::string(edge + 4464, 'a') + "{Nope}",
      std::string(edge - 2, 'a') + "{Ent",
      std::string(3 * edge, 'q') + "\xff",
  };
  TempDir dir;
  for (const std::string& text : cases) {
    const std::string path = dir.file("script");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before it is opened for reading below.
    std::ofstream(path, std::ios::binary) << text;
    std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "rb"), std::fclose);
    ASSERT_TRUE(file);
    const std::string error = platform::KeyScript::check(text);
    // The messages are compared whole, so a position counted from the start of a piece rather than
    // of the file would fail here. Two empty strings mean that both accept the script.
    EXPECT_EQ(platform::KeyScript::check(file.get()), error) << text.size();
    // Faulty text has nothing more to compare, and building a script from it would throw.
    if (!error.empty()) continue;
    // The check has read the stream, so it must go back to its first byte before the script is
    // built on it.
    std::rewind(file.get());
    // The script from the file shares ownership of the stream, since it goes on reading in next().
    platform::KeyScript fromText(text), fromFile(file);
    std::size_t count = 0;
    for (;;) {
      // Both scripts advance in step. Whether each has a key is compared before either is
      // dereferenced, so one that ends early fails here instead of reading an empty optional.
      std::optional<platform::ScriptKey> a = fromText.next(), b = fromFile.next();
      ASSERT_EQ(a.has_value(), b.has_value()) << count;
      if (!a) break;
      ASSERT_EQ(a->key.character, b->key.character) << count;
      ASSERT_EQ(a->key.scan, b->key.scan) << count;
      ASSERT_EQ(a->extraTicks, b->extraTicks) << count;
      ++count;
    }
    // A wait after the last key, such as the {wait 7} of the first case, belongs to no key, so the
    // loop above can't notice a difference in it.
    EXPECT_EQ(fromText.finalWait(), fromFile.finalWait());
  }
}

// A headless host reading its script from a pipe holding `bytes`, as --keys-file - does.
std::unique_ptr<pc::Host> hostOnPipe(const std::string& bytes, HeadlessOptions options = {}) {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe");
  // Small enough for the pipe's buffer: written whole before anything reads it.
  const bool written =
      write(ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // The reader sees the end of the script only when the write end is closed; left open, a read
  // past the last byte would block for ever.
  close(ends[1]);
  // The stream takes over the read end, and fclose closes the descriptor with it.
  std::shared_ptr<std::FILE> file(fdopen(ends[0], "rb"), std::fclose);
  if (!written || !file) throw std::runtime_error("pipe");
  // The name is what messages call the source, as in "bad --keys-file -", while the bytes come
  // from the stream handed over on the next line.
  options.keysFile = "-";
  options.keysSource = std::move(file);
  return platform::makeHeadlessHost(options);
}

TEST(KeyScript, APipeIsCheckedAsItIsRead) {
  // The keys before a fault arrive on their ticks; the run ends, with status 2, one line and
  // nothing written, at the tick the faulty key would have come.
  TempDir dir;
  HeadlessOptions options;
  options.dumpPath = dir.file("dump.json");
  options.programName = "prog";
  auto host = hostOnPipe("ab{wait 5}{Nope}c", options);
  Screen screen = startScreen();
  // The ticks at which keys were handed out, counted from the start of the run.
  std::vector<std::uint64_t> arrived;
  std::optional<Stop> stop;
  try {
    for (;;) {
      // A clock read before each wait: one tick per wait.
      const std::uint64_t tick = host->ticks() - pc::kNoonTicks;
      while (host->nextKey()) arrived.push_back(tick);
      host->wait(WaitFor::Key, screen);
    }
  } catch (const Stop& s) {
    // Copied out of the handler because finish() needs a pointer to it later, when the caught
    // exception is gone.
    stop = s;
  }
  ASSERT_TRUE(stop);
  EXPECT_EQ(pc::stopReasonName(stop->reason), "script");
  EXPECT_EQ(arrived, (std::vector<std::uint64_t>{1, 2}));
  // 'b' at 2, then five ticks and one: the fault's tick is 8
  EXPECT_EQ(host->ticks() - pc::kNoonTicks, 7u);
  // finish() is what prints the fault, so capture starts just before it. The line has the program
  // name from the options in front, and the status comes from the stop, as the outcome passed in
  // is an empty one.
  testing::internal::CaptureStderr();
  EXPECT_EQ(host->finish(screen, {}, &*stop), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: bad --keys-file -: unknown key {Nope} in the key script\n");
  EXPECT_FALSE(fs::exists(options.dumpPath));

  // A fault before the first key refuses the run before it starts, whatever waits come first.
  for (const char* script : {"\x01"
                             "abc",
                             "{wait 9}{Nope}", "{Enter"}) {
    // The first script is written as two literals because a hex escape takes in all hex digits
    // that follow, and a, b and c are such digits. In the second the leading wait does not put the
    // fault off, since no key comes before it.
    EXPECT_THROW(hostOnPipe(script), std::runtime_error) << script;
  }
  // A pipe that ends well runs as the same text does.
  auto ending = hostOnPipe("x{wait 2}");
  EXPECT_EQ(stopReason([&] {
              for (;;) {
                while (ending->nextKey()) {
                }
                ending->wait(WaitFor::Key, screen);
              }
            }),
            "keys");
  // 'x' comes at tick 1 and the final wait adds two, so the run stops at 3.
  EXPECT_EQ(ending->ticks(), pc::kNoonTicks + 3);
}

TEST(KeyScript, HugeWaitsSaturateInsteadOfWrapping) {
  // Wrapping the sum would make the key arrive at once; saturated it never comes, so the run
  // ends at the day limit.
  auto host = hostWith("{wait 18446744073709551615}{wait 99999999999999999999999}a");
  // The first number is the largest 64-bit value, so adding even the one tick every key takes
  // would wrap it to 0. The second doesn't fit in 64 bits at all and must be capped while its
  // digits are read.
  Screen screen;
  EXPECT_EQ(stopReason([&] {
              for (;;) {
                // An early key makes this return from the lambda, so the reason becomes "none" and
                // the test can't hang in the endless loop.
                ASSERT_FALSE(host->nextKey());
                host->wait(WaitFor::Key, screen);
              }
            }),
            "limit");
}

TEST(KeyScript, LongScriptRunsThroughInOrder) {
  std::string script;
  // Each round takes 1 tick for 'x' and 3 + 1 for 'y', so the script lasts 500000 ticks. That is
  // less than the 1573040 of a day, which is why the run can end with "keys" and not "limit".
  for (int i = 0; i < 100000; ++i) script += "x{wait 3}y";
  auto host = hostWith(script);
  Screen screen;
  std::uint64_t count = 0;
  // A wrong order is noted here and checked once at the end, so a shifted script gives one failure
  // and not up to 200000.
  std::string problem;
  EXPECT_EQ(stopReason([&] {
              for (;;) {
                while (std::optional<KeyEvent> key = host->nextKey()) {
                  // Keys alternate, so the parity of the count tells which one is due; a lost or
                  // doubled key shows from that point on.
                  if (key->character != (count % 2 == 0 ? std::uint8_t{'x'} : std::uint8_t{'y'}))
                    problem = "order";
                  ++count;
                }
                host->wait(WaitFor::Key, screen);
              }
            }),
            "keys");
  EXPECT_EQ(count, 200000u);
  EXPECT_EQ(problem, "");
}

// ---- clock ----

TEST(Clock, TimeOfDayBecomesTicksSinceMidnight) {
  // Fractions are dropped: a day has 1573040 ticks, so an hour is 65543.33 and gives 65543, and a
  // second is 18.2 and gives 18. An absent value means the text is refused. "1:0:000" has the
  // length of a valid time with a one-digit hour, so the places of the colons must be checked too.
  struct Case {
    const char* text;
    std::optional<std::uint32_t> ticks;
  } cases[] = {
      {"00:00:00", 0},
      {"12:00:00", pc::kNoonTicks},
      {"01:00:00", 65543},
      {"23:59:59", 1573021},
      {"00:00:01", 18},
      {"24:00:00", std::nullopt},
      {"25:00:00", std::nullopt},
      {"12:60:00", std::nullopt},
      {"12:00:60", std::nullopt},
      {"1:00:00", 65543},  // one-digit hours
      {"7:00:00", pc::ticksAtSecond(7 * 3600)},
      {"9:59:59", pc::ticksAtSecond(10 * 3600 - 1)},
      {"9:60:00", std::nullopt},
      {"1:0:000", std::nullopt},
      {" 1:00:00", std::nullopt},
      {"0:00:00 ", std::nullopt},
      {"12:00", std::nullopt},
      {"12-00-00", std::nullopt},
      {"ab:cd:ef", std::nullopt},
      {"12:00:00 ", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::parseClockTime(c.text), c.ticks) << c.text;
}

TEST(Clock, MovesOneTickPerWaitAndWrapsAtMidnight) {
  HeadlessOptions options;
  // The text is known to be valid, so the optional is dereferenced without a test.
  options.startTicks = *platform::parseClockTime("23:59:59");
  auto host = platform::makeHeadlessHost(options);
  Screen screen;
  EXPECT_EQ(host->ticks(), 1573021u);
  host->nextKey();
  EXPECT_EQ(host->ticks(), 1573021u) << "only waits move the clock";
  // 1573021 + 18 = 1573039, the last tick of the day; the next wait must give 0 and not 1573040.
  for (int i = 0; i < 18; ++i) host->wait(WaitFor::Tick, screen);
  EXPECT_EQ(host->ticks(), 1573039u);
  host->wait(WaitFor::Tick, screen);
  EXPECT_EQ(host->ticks(), 0u);
  host->wait(WaitFor::Tick, screen);
  EXPECT_EQ(host->ticks(), 1u);
}

// ---- stop reasons ----

TEST(Stops, LimitsEndTheRunAtTheRightWait) {
  Screen screen;
  {
    // With a limit of 0 the very first wait stops, and it does so before the clock moves.
    auto host = hostWith("", 0);
    EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Tick, screen); }), "ticks");
    EXPECT_EQ(host->ticks(), pc::kNoonTicks);
  }
  {
    auto host = hostWith("", 3);
    for (int i = 0; i < 3; ++i) host->wait(WaitFor::Tick, screen);
    EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Tick, screen); }), "ticks");
    // Noon is tick 786520, half of a day's 1573040. Three waits were allowed, and the fourth threw
    // without adding a tick.
    EXPECT_EQ(host->ticks(), 786523u);
  }
  {
    auto host = hostWith("");
    // A full day of waits goes through and only the one after it stops. The limit counts waits,
    // not the time of day, as this run starts at noon and passes midnight on the way.
    for (std::uint32_t i = 0; i < pc::kTicksPerDay; ++i) host->wait(WaitFor::Tick, screen);
    EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Tick, screen); }), "limit");
  }
  {
    // --ticks beyond a day: the day limit comes first.
    auto host = hostWith("", 5000000);
    for (std::uint32_t i = 0; i < pc::kTicksPerDay; ++i) host->wait(WaitFor::Tick, screen);
    EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Tick, screen); }), "limit");
  }
}

TEST(Stops, WaitingForAKeyTheScriptNoLongerHas) {
  Screen screen;
  auto host = hostWith("a");
  // A key on its way is waited for; a tick wait never asks for keys.
  EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Key, screen); }), "none");
  // The key has to be taken here: while one is still to be handed out the script isn't used up,
  // and the key wait below would not stop with "keys".
  ASSERT_TRUE(host->nextKey());
  // The script is used up at this point, but it has no final wait, so a program that only waits
  // for ticks may go on.
  EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Tick, screen); }), "none");
  EXPECT_EQ(stopReason([&] { host->wait(WaitFor::Key, screen); }), "keys");
  // Nothing is left to wait for, so the key stop wins over a tick limit at the same wait.
  auto limited = hostWith("", 0);
  EXPECT_EQ(stopReason([&] { limited->wait(WaitFor::Key, screen); }), "keys");
}

TEST(Stops, AFinalWaitIsPartOfTheScript) {
  // The script is used up when its last key has been handed out and its final wait has
  // passed, whether the program waits for keys or for ticks.
  struct Case {
    // 'a' arrives at 1, so "a{wait 4}" ends at 1 + 4 = 5 and "a{wait 2}{wait 3}" at 1 + 5 = 6. A
    // wait of 0 leaves nothing to pass, and the first key wait stops at once.
    const char* script;
    WaitFor what;
    std::uint64_t stopsAt;  // ticks after the start
  } cases[] = {
      {"{wait 50}", WaitFor::Key, 50},        {"{wait 50}", WaitFor::Tick, 50},
      {"a{wait 4}", WaitFor::Key, 5},         {"a{wait 4}", WaitFor::Tick, 5},
      {"a{wait 2}{wait 3}", WaitFor::Key, 6}, {"{wait 0}", WaitFor::Key, 0},
  };
  for (const Case& c : cases) {
    Screen screen;
    auto host = hostWith(c.script);
    const std::string reason = stopReason([&] {
      // The bound is far beyond the longest case, so a host that never stops gives "none" instead
      // of hanging the test.
      for (int waits = 0; waits < 1000; ++waits) {
        // Keys must be drained before each wait, because a key not yet handed out keeps the script
        // from being used up.
        while (host->nextKey()) {
        }
        host->wait(c.what, screen);
      }
    });
    EXPECT_EQ(reason, "keys") << c.script;
    EXPECT_EQ(host->ticks() - pc::kNoonTicks, c.stopsAt) << c.script;
  }
}

TEST(Stops, SignalStopsAtTheNextCallAndWritesNothing) {
  TempDir dir;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    HeadlessOptions options;
    options.dumpPath = dir.file("dump.json");
    options.pngPath = dir.file("shot.png");
    // A new host for each signal, so that one stop can't hide a failure to notice the next.
    auto host = platform::makeHeadlessHost(options);
    // raise() returns only after the handler has run, so the signal is already recorded when the
    // host is called below. Without the host's handler it would end the test program itself.
    std::raise(number);
    try {
      // Even a plain clock reading throws, so a program that polls without waiting can still be
      // interrupted.
      host->ticks();
      ADD_FAILURE() << "no stop after signal " << number;
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.reason, pc::StopReason::Signal);
      EXPECT_EQ(stop.signal, number);
      // 128 plus the number is how a shell reports death by a signal, for example 130 for SIGINT.
      // Both output paths are set, so the empty directory checked below shows that finish() wrote
      // neither file.
      EXPECT_EQ(host->finish(startScreen(), {}, &stop), 128 + number);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  // The handlers go away with the host.
  struct sigaction now {};
  // A null new action only asks for the current one. Each host was destroyed at the end of its
  // round, so the default must be back in place.
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(StopsDeathTest, RunnerDiesOfTheSignalWithoutOutput) {
  TempDir dir;
  // The body runs in a child process, since the runner is expected to die of the signal and not to
  // return a status. The directory is shared with the child, so the parent can check afterwards
  // that nothing was left there.
  EXPECT_EXIT(
      runBody({"--headless", "--dump=" + dir.file("dump.json"), "--png=" + dir.file("shot.png")},
              testing_support::signalledBody(SIGTERM)),
      testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Stops, OutOfMemoryAtTheEndReplacesNoOutput) {
  // The PNG encoder runs out of memory once the recording and the dump are made: status 3, one
  // line, and every existing output as it was, with nothing beside them.
  TempDir dir;
  const std::string gif = dir.file("m.gif"), png = dir.file("m.png"), dump = dir.file("m.json");
  // Known old contents make a replaced or truncated file visible, where a mere check for existence
  // would pass.
  for (const std::string& path : {gif, png, dump}) std::ofstream(path) << "old";
  // This switch outlives the run, so it has to be turned off again below or later PNG tests would
  // fail too.
  pc::failPngAllocations(true);
  testing::internal::CaptureStderr();
  const int status =
      runBody({"--headless", "--ticks", "30", "--record", gif, "--png", png, "--dump", dump},
              [](svc::Services& s) {
                s.startProgram();
                // The body never ends by itself; the limit of 30 ticks stops it, and only then are
                // the outputs made.
                for (;;) {
                  s.printText("tick");
                  s.waitNextTick();
                }
              });
  const std::string err = testing::internal::GetCapturedStderr();
  pc::failPngAllocations(false);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err, "test: out of memory\n");
  for (const std::string& path : {gif, png, dump}) EXPECT_EQ(readFile(path), "old") << path;
  // Just the three old files may be there, so a temporary file left beside them would be counted.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);

  // The encoder's own shortage is std::bad_alloc, told apart from a fault of the file.
  pc::Picture picture;
  picture.width = picture.height = 4;
  picture.indices.assign(16, 0);
  pc::failPngAllocations(true);
  EXPECT_THROW(pc::encodePng(picture), std::bad_alloc);
  pc::failPngAllocations(false);
  // With the switch off the same picture encodes again, so the earlier failure leaves nothing
  // behind.
  EXPECT_FALSE(pc::encodePng(picture).empty());
}

TEST(Png, ThePixelsKeepTheMonitorsShape) {
  // The pHYs chunk: pixels per unit across and down, unit unknown; 6:5 for 320x200 at 4:3.
  struct Case {
    int width, height;
    std::uint32_t across, down;
  } cases[] = {{320, 200, 6, 5}, {640, 480, 1, 1}};
  // On a 4:3 screen a pixel of 320x200 is 4/320 wide and 3/200 high, a ratio of 5 to 6, so the
  // same length holds 6 pixels across for 5 down. For 640x480 both are equal.
  for (const Case& c : cases) {
    pc::Picture picture;
    picture.width = c.width;
    picture.height = c.height;
    picture.indices.assign(static_cast<std::size_t>(c.width) * c.height, 0);
    const std::vector<std::uint8_t> png = pc::encodePng(picture);
    const std::string bytes(png.begin(), png.end());
    // A PNG chunk is a 4-byte length, a 4-byte type and then its data. The search finds the type,
    // so the length is at `at - 4` and the data starts at `at + 4`: two 4-byte numbers and one
    // byte for the unit, 9 in all.
    const std::size_t at = bytes.find("pHYs");
    ASSERT_NE(at, std::string::npos) << c.width << "x" << c.height;
    ASSERT_LE(at + 4 + 9, bytes.size());
    // PNG stores its numbers with the highest byte first.
    const auto be32 = [&](std::size_t i) {
      return std::uint32_t{png[i]} << 24 | std::uint32_t{png[i + 1]} << 16 |
             std::uint32_t{png[i + 2]} << 8 | png[i + 3];
    };
    EXPECT_EQ(be32(at - 4), 9u) << "the chunk's length";
    EXPECT_EQ(be32(at + 4), c.across);
    EXPECT_EQ(be32(at + 8), c.down);
    EXPECT_EQ(png[at + 12], 0) << "unit unknown: a shape, not a size";
  }
}

// ---- dump ----

nlohmann::json finishDump(const Screen& screen, const pc::Outcome& outcome, const Stop* stop,
                          int beeps = 0, int ticks = 0) {
  TempDir dir;
  HeadlessOptions options;
  options.dumpPath = dir.file("dump.json");
  auto host = platform::makeHeadlessHost(options);
  // Every tone started counts as one beep in the dump.
  for (int i = 0; i < beeps; ++i) host->startTone(800, 0.25);
  for (int i = 0; i < ticks; ++i) host->wait(WaitFor::Tick, screen);
  // The status must follow from the outcome alone, so a stop passed here may be a tick, key or day
  // limit but not a signal or a script fault, which have statuses of their own.
  EXPECT_EQ(host->finish(screen, outcome, stop), pc::exitStatus(outcome));
  // The file is parsed before the function returns, because the temporary directory goes away with
  // it.
  return nlohmann::json::parse(readFile(options.dumpPath));
}

TEST(Dump, TextScreenFields) {
  Screen s = startScreen();
  // Codes below 32 and above 126 have pictures in code page 437, and the dump must give those as
  // UTF-8 rather than as control characters. The 0 in the fourth place comes out as a space.
  const std::uint8_t row0[] = {0x01, 'H', 'i', 0x00, 0xC9, 0xCD, 0x7F, 0x1B};
  std::copy(std::begin(row0), std::end(row0), s.chars.begin());
  s.chars[24 * 80 + 79] = 0xDB;
  s.attrs[0] = 0x9E;
  s.attrs[1] = 0x1F;
  s.cursorRow = 24;
  // Column 0 can't be a cell, as columns count from 1; it must reach the dump as it stands.
  s.cursorColumn = 0;
  s.palette[15] = 0;
  s.dac[63] = {1, 2, 3};
  pc::Outcome outcome{6, "Error 6 at pgm-ctr: 12"};
  nlohmann::json d = finishDump(s, outcome, nullptr, 2, 9);

  std::set<std::string> keys;
  for (auto& [key, value] : d.items()) keys.insert(key);
  // The whole set is compared, so a field added, dropped or renamed fails here and not only in
  // whatever reads the dump.
  EXPECT_EQ(keys, (std::set<std::string>{"stop", "exitStatus", "error", "ticks", "mode", "columns",
                                         "rows", "cursor", "text", "attributes", "palette", "dac",
                                         "beeps", "tones"}));
  EXPECT_EQ(d["stop"], "error");
  EXPECT_EQ(d["exitStatus"], 1);
  EXPECT_EQ(d["error"], 6);
  EXPECT_EQ(d["ticks"], 9);
  EXPECT_EQ(d["beeps"], 2);
  EXPECT_EQ(d["mode"], 0);
  EXPECT_EQ(d["columns"], 80);
  EXPECT_EQ(d["rows"], 25);
  EXPECT_EQ(d["cursor"], nlohmann::json::array({24, 0}));
  ASSERT_EQ(d["text"].size(), 25u);
  EXPECT_EQ(d["text"][0], "☺Hi ╔═⌂←" + std::string(72, ' '));
  EXPECT_EQ(d["text"][24], std::string(79, ' ') + "█");
  ASSERT_EQ(d["attributes"].size(), 25u);
  // Two hex digits per cell, so a row of 80 takes 160. The third cell was left alone and shows the
  // default attribute, 07.
  EXPECT_EQ(d["attributes"][0].get<std::string>().substr(0, 6), "9e1f07");
  EXPECT_EQ(d["attributes"][0].get<std::string>().size(), 160u);
  // Sixteen colours and the border in the last place.
  EXPECT_EQ(d["palette"].size(), 17u);
  EXPECT_EQ(d["palette"][15], 0);
  EXPECT_EQ(d["palette"][6], 20);
  ASSERT_EQ(d["dac"].size(), 256u);
  EXPECT_EQ(d["dac"][63], nlohmann::json::array({1, 2, 3}));
  // Colour 6 points to register 20 and not to register 6, and that register holds brown.
  EXPECT_EQ(d["dac"][20], nlohmann::json::array({42, 21, 0}));
}

// Each tone with its start, pitch and how long it sounded: to its end, until the next one or a
// stop, or until the run stopped.
TEST(Dump, TonesWithTheirLengths) {
  TempDir dir;
  HeadlessOptions options;
  options.dumpPath = dir.file("dump.json");
  auto host = platform::makeHeadlessHost(options);
  const Screen screen = startScreen();
  auto waitTicks = [&](int n) {
    for (int i = 0; i < n; ++i) host->wait(WaitFor::Tick, screen);
  };
  // Two ticks long but followed by three waits, so this one ends by itself and its length is 2,
  // not 3.
  host->startTone(440, 2 * pc::kSecondsPerTick);
  waitTicks(3);
  // Meant for nine ticks and cut off after four by the next tone, so the dump must give 4.
  host->startTone(1000, 9 * pc::kSecondsPerTick);
  waitTicks(4);
  host->startTone(1193180.0 / 1193, pc::kToneUntilStopped);  // replaces the 1000 Hz one
  waitTicks(5);
  // A tone of nothing only silences the one before it, at tick 7 + 5 = 12. It is neither a beep
  // nor an entry in the list, which leaves four of each.
  host->startTone(0, 0);
  waitTicks(1);
  // Still sounding when the run finishes at tick 15, so its length is taken up to there: 2.
  host->startTone(2000, pc::kToneUntilStopped);
  waitTicks(2);
  ASSERT_EQ(host->finish(screen, {}, nullptr), 0);
  const nlohmann::json d = nlohmann::json::parse(readFile(options.dumpPath));
  EXPECT_EQ(d["beeps"], 4);
  // The third pitch is 1193180 / 1193 = 1000.1508..., which the dump rounds to three decimals.
  EXPECT_EQ(d["tones"], nlohmann::json::parse(R"([
      {"at": 0, "frequency": 440, "ticks": 2},
      {"at": 3, "frequency": 1000, "ticks": 4},
      {"at": 7, "frequency": 1000.151, "ticks": 5},
      {"at": 13, "frequency": 2000, "ticks": 2}])"));
}

TEST(Dump, GraphicsModeHasCharactersButNoAttributes) {
  Screen s = startScreen(7);
  s.chars[0] = 'O';
  s.chars[1] = 'K';
  s.chars[2] = 0x03;
  // The last of the 40 columns, so a row cut short or padded to 80 would show.
  s.chars[39] = 0xB0;
  // A stop by the tick limit is a normal end: the status stays 0 and the error is null.
  Stop stop{pc::StopReason::Ticks};
  nlohmann::json d = finishDump(s, {}, &stop);
  EXPECT_EQ(d["stop"], "ticks");
  EXPECT_EQ(d["exitStatus"], 0);
  EXPECT_TRUE(d["error"].is_null());
  EXPECT_EQ(d["mode"], 7);
  EXPECT_EQ(d["columns"], 40);
  EXPECT_EQ(d["rows"], 25);
  EXPECT_FALSE(d.contains("attributes"));
  ASSERT_EQ(d["text"].size(), 25u);
  EXPECT_EQ(d["text"][0], "OK♥" + std::string(36, ' ') + "░");
  EXPECT_EQ(d["text"][1], std::string(40, ' '));
}

TEST(Dump, StopNames) {
  Screen s = startScreen();
  struct Case {
    pc::Outcome outcome;
    std::optional<Stop> stop;
    const char* expected;
  } cases[] = {
      {{}, std::nullopt, "ended"},
      {{9, "Error 9 at pgm-ctr: 3"}, std::nullopt, "error"},
      {{}, Stop{pc::StopReason::Ticks}, "ticks"},
      {{}, Stop{pc::StopReason::Keys}, "keys"},
      {{}, Stop{pc::StopReason::Limit}, "limit"},
  };
  for (const Case& c : cases) {
    // An absent stop becomes a null pointer; then the outcome alone decides between "ended" and
    // "error".
    nlohmann::json d = finishDump(s, c.outcome, c.stop ? &*c.stop : nullptr);
    EXPECT_EQ(d["stop"], c.expected);
    EXPECT_EQ(d["exitStatus"], pc::exitStatus(c.outcome));
  }
}

// A small program: colours, a control code, a beep, then the end.
void beepingBody(svc::Services& s) {
  s.startProgram();
  // Foreground 14 on background 1 makes the attribute 1 * 16 + 14 = 0x1E, which the dump test
  // looks for.
  s.setColors(14, 1);
  s.printText("\x01 ok");
  s.beep();
  s.endProgram();
}

void failingBody(svc::Services& s) {
  s.startProgram();
  s.printText("before");
  s.raiseExecutionError(6);
}

TEST(Dump, WrittenForAProgramRun) {
  TempDir dir;
  std::string path = dir.file("dump.json");
  ASSERT_EQ(runBody({"--headless", "--dump", path}, beepingBody), 0);
  nlohmann::json d = nlohmann::json::parse(readFile(path));
  EXPECT_EQ(d["stop"], "ended");
  EXPECT_EQ(d["beeps"], 1);
  EXPECT_GE(d["ticks"], 7);
  // The length is in bytes: the face takes three in UTF-8 and " ok" three more.
  EXPECT_EQ(d["text"][0].get<std::string>().substr(0, 6), "☺ ok");
  // Four characters were printed, at two hex digits each.
  EXPECT_EQ(d["attributes"][0].get<std::string>().substr(0, 8), "1e1e1e1e");
}

TEST(Dump, ExecutionErrorIsReportedOnStandardError) {
  TempDir dir;
  std::string path = dir.file("dump.json");
  testing::internal::CaptureStderr();
  int status = runBody({"--headless", "--dump", path}, failingBody);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  // Only the start is compared, so the test doesn't depend on the number after it.
  EXPECT_TRUE(err.starts_with("Error 6 at pgm-ctr: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  nlohmann::json d = nlohmann::json::parse(readFile(path));
  EXPECT_EQ(d["stop"], "error");
  EXPECT_EQ(d["error"], 6);
  EXPECT_EQ(d["exitStatus"], 1);
}

// ---- PNG ----

struct DecodedPng {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> pixels;
};

// The file's bytes and how far libpng has read them; the read callback gets at both through the
// pointer given to png_set_read_fn.
struct PngSource {
  std::string bytes;
  std::size_t position = 0;
};

DecodedPng readPng(const std::string& path) {
  DecodedPng out;
  PngSource source{readFile(path)};
  // A missing or empty file gives a picture of size 0, so the caller's size checks fail instead of
  // libpng being fed nothing.
  if (source.bytes.empty()) return out;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, where setjmp then returns non-zero. The
  // reader is freed and an empty result stands for a broken file.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return DecodedPng{};
  }
  png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(p));
    // png_error does not return, so the copy below never runs past the end of the bytes.
    if (s->bytes.size() - s->position < length) png_error(p, "truncated");
    std::memcpy(data, s->bytes.data() + s->position, length);
    s->position += length;
  });
  // No transformation is asked for, so the rows hold the stored palette indices and not colours.
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_get_IHDR(png, info, &out.width, &out.height, &out.bitDepth, &out.colourType, &out.interlace,
               nullptr, nullptr);
  png_colorp colours = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &colours, &count);
  // The colours belong to libpng and go away with the reader below, so they are copied.
  out.palette.assign(colours, colours + count);
  png_bytepp rows = png_get_rows(png, info);
  for (png_uint_32 y = 0; y < out.height; ++y) {
    // Taking `width` bytes per row holds only for one byte per pixel; the text test checks the bit
    // depth of 8 and the palette type.
    out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

DecodedPng finishPng(const Screen& screen) {
  TempDir dir;
  HeadlessOptions options;
  options.pngPath = dir.file("shot.png");
  auto host = platform::makeHeadlessHost(options);
  EXPECT_EQ(host->finish(screen, {}, nullptr), 0);
  return readPng(options.pngPath);
}

TEST(Png, TextScreenIsThePictureInItsVisibleBlinkPhaseWithoutCursor) {
  Screen s = startScreen();
  s.chars[0] = 'A';
  s.attrs[0] = 0x9E;  // blinking yellow on blue
  // The cursor is switched on by the program and stands on a visible cell, so the comparison shows
  // that the snapshot leaves it out.
  s.cursorShown = true;
  s.cursorRow = 2;
  s.cursorColumn = 3;
  s.palette[1] = 4;  // index 1 shows DAC register 4
  DecodedPng png = finishPng(s);
  EXPECT_EQ(png.width, 640u);
  EXPECT_EQ(png.height, 400u);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);

  pc::Picture expected;
  // The two flags are the blink phase, here visible, and the cursor phase, here dark. The PNG must
  // match what the shared renderer gives for them.
  renderPicture(s, true, false, expected);
  EXPECT_EQ(png.pixels, expected.indices);
  ASSERT_EQ(png.palette.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(png.palette[i].red, expected.colours[i][0]) << i;
    EXPECT_EQ(png.palette[i].green, expected.colours[i][1]) << i;
    EXPECT_EQ(png.palette[i].blue, expected.colours[i][2]) << i;
  }
  EXPECT_EQ(png.palette[1].red, 170);  // DAC register 4 = (42, 0, 0)
  // Index 1 is normally blue, with 170 here, so 0 shows that the changed palette register was
  // followed.
  EXPECT_EQ(png.palette[1].blue, 0);
}

TEST(Png, GraphicsModesKeepTheirSizeAndIndices) {
  for (int mode : {7, 12}) {
    Screen s = startScreen(mode);
    // Without the second term the pattern would repeat every 16 pixels. Both widths are multiples
    // of 16, so all rows would be alike and rows out of order would go unnoticed.
    for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (i * 7 + i / 641) % 16;
    // The register is reached through the palette, since colour 9 need not be shown by register 9.
    // The level 32 becomes 32 * 255 / 63 = 129.5, rounded to 130.
    s.dac[s.palette[9]] = {63, 32, 0};
    DecodedPng png = finishPng(s);
    EXPECT_EQ(png.width, static_cast<png_uint_32>(s.width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(s.height));
    EXPECT_EQ(png.pixels, s.pixels);
    ASSERT_EQ(png.palette.size(), 16u);
    EXPECT_EQ(png.palette[9].red, 255);
    EXPECT_EQ(png.palette[9].green, 130);
    EXPECT_EQ(png.palette[9].blue, 0);
  }
}

// The 256-colour screen: each pixel a DAC register, all 256 of them in the palette.
TEST(Png, TheTwoHundredFiftySixColourScreenHasAFullPalette) {
  Screen s = startScreen(13);
  // The cast wraps the index at 256, so every register is used by some pixel.
  for (std::size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 256; ++i)
    s.dac[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(i >> 2), 63};
  s.palette[5] = 200;  // the palette registers do not stand between pixel and DAC
  DecodedPng png = finishPng(s);
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 200u);
  EXPECT_EQ(png.pixels, s.pixels);
  ASSERT_EQ(png.palette.size(), 256u);
  EXPECT_EQ(png.palette[5].red, 20);  // DAC register 5 = (5, 1, 63)
  EXPECT_EQ(png.palette[5].green, 4);
  EXPECT_EQ(png.palette[255].red, 255);
  EXPECT_EQ(png.palette[255].green, 255);
  EXPECT_EQ(png.palette[255].blue, 255);
}

TEST(Png, SameScreenGivesTheSameBytes) {
  TempDir dir;
  Screen s = startScreen(12);
  for (std::size_t i = 0; i < s.pixels.size(); i += 13) s.pixels[i] = i % 16;
  std::string first, second;
  for (std::string* bytes : {&first, &second}) {
    HeadlessOptions options;
    options.pngPath = dir.file("shot.png");
    platform::makeHeadlessHost(options)->finish(s, {}, nullptr);
    *bytes = readFile(options.pngPath);
  }
  // Two missing files would also compare as equal, so the first must hold something.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, second);
}

// ---- picture rendering ----

TEST(Render, StandardColoursThroughPaletteAndDac) {
  const std::array<std::uint8_t, 3> standard[16] = {
      {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
      {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
      {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
      {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
  };
  Screen s = startScreen();
  s.palette[16] = 8;  // the border shows DAC register 8
  // Colour 8 must still come out as standard grey below: its palette entry points to another
  // register, and only the border shows this one. Level 1 becomes 255 / 63 = 4.05, so 4.
  s.dac[8] = {0, 0, 1};
  pc::Picture p;
  renderPicture(s, true, false, p);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.colours[i], standard[i]) << i;
  EXPECT_EQ(p.border, (std::array<std::uint8_t, 3>{0, 0, 4}));

  // Each 6-bit level rounds to the nearest 8-bit one.
  const std::pair<int, int> levels[] = {{0, 0},    {1, 4},    {2, 8},   {31, 125},
                                        {32, 130}, {62, 251}, {63, 255}};
  for (auto [six, eight] : levels) {
    // Colour 5 is shown by register 5 in the standard palette, so changing that register is
    // enough. For example, 31 gives 125.5 less a little and becomes 125, and 62 gives 250.95 and
    // becomes 251.
    s.dac[5] = {static_cast<std::uint8_t>(six), 0, 0};
    renderPicture(s, true, false, p);
    EXPECT_EQ(p.colours[5][0], eight) << six;
  }
}

// The 8x16 pixels of text cell (row, column), 1-based.
std::vector<std::uint8_t> cellPixels(const pc::Picture& p, int row, int column) {
  std::vector<std::uint8_t> cell;
  for (int y = 0; y < 16; ++y) {
    const std::uint8_t* line = &p.indices[((row - 1) * 16 + y) * p.width + (column - 1) * 8];
    cell.insert(cell.end(), line, line + 8);
  }
  return cell;
}

std::vector<std::uint8_t> glyphCell(std::uint8_t ch, int fg, int bg) {
  std::vector<std::uint8_t> cell;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      // The highest bit of a glyph row is its leftmost pixel.
      cell.push_back((pc::kGlyphs8x16[ch][y] & (0x80 >> x)) ? fg : bg);
    }
  }
  return cell;
}

TEST(Render, TextCellsBlinkAndCursor) {
  struct Case {
    const char* what;
    // The low four bits are the foreground, the next three the background and the top one makes
    // the cell blink. So 0x9E is 14 on 1, blinking, and 0xF0 is 0 on 7, not on 15.
    std::uint8_t attr;
    bool blinkVisible, cursorVisible, cursorShown;
    int fg, bg;
    bool glyph, cursor;
  } cases[] = {
      {"plain", 0x1E, true, false, false, 14, 1, true, false},
      {"background bit 7 is the blink bit", 0xF0, true, false, false, 0, 7, true, false},
      {"blink visible", 0x9E, true, false, false, 14, 1, true, false},
      {"blink hidden", 0x9E, false, false, false, 14, 1, false, false},
      {"steady in the blink phase", 0x1E, false, false, false, 14, 1, true, false},
      {"cursor", 0x1E, true, true, true, 14, 1, true, true},
      {"cursor not shown by the program", 0x1E, true, true, false, 14, 1, true, false},
      {"cursor in its dark phase", 0x1E, true, false, true, 14, 1, true, false},
  };
  for (const Case& c : cases) {
    Screen s = startScreen();
    // Row 3, column 5 counted from 0, the cell the cursor is put on below.
    s.chars[2 * 80 + 4] = 'g';
    s.attrs[2 * 80 + 4] = c.attr;
    s.cursorRow = 3;
    s.cursorColumn = 5;
    s.cursorShown = c.cursorShown;
    pc::Picture p;
    renderPicture(s, c.blinkVisible, c.cursorVisible, p);
    ASSERT_EQ(p.width, 640) << c.what;
    ASSERT_EQ(p.height, 400) << c.what;
    // In the hidden phase a blinking cell shows only its background, the same as a space would.
    std::vector<std::uint8_t> expected = glyphCell(c.glyph ? 'g' : ' ', c.fg, c.bg);
    // The cursor is the bottom two of the 16 lines, in the cell's foreground colour and over the
    // glyph.
    if (c.cursor) std::fill(expected.begin() + 14 * 8, expected.end(), c.fg);
    EXPECT_EQ(cellPixels(p, 3, 5), expected) << c.what;
    // The cell to the left must keep the default 7 on 0, so neither the colours nor the cursor may
    // spill over.
    EXPECT_EQ(cellPixels(p, 3, 4), glyphCell(' ', 7, 0)) << c.what;
  }
}

TEST(Render, PendingWrapCursorShowsInTheLastColumn) {
  Screen s = startScreen();
  s.cursorShown = true;
  s.cursorRow = 24;
  // Column 0 stands for a cursor that has written the last column and not yet wrapped; it is drawn
  // at column 80 of its own row.
  s.cursorColumn = 0;
  // A colour pair of its own, 10 on 4, proves that the cursor takes the attribute of this last
  // cell.
  s.attrs[23 * 80 + 79] = 0x4A;
  pc::Picture p;
  renderPicture(s, true, true, p);
  std::vector<std::uint8_t> expected = glyphCell(' ', 10, 4);
  std::fill(expected.begin() + 14 * 8, expected.end(), 10);
  EXPECT_EQ(cellPixels(p, 24, 80), expected);
  // The first cell of the row is where a column 0 taken literally might draw, so it must stay
  // blank.
  EXPECT_EQ(cellPixels(p, 24, 1), glyphCell(' ', 7, 0));
}

TEST(Render, EveryGlyphInItsCell) {
  Screen s = startScreen();
  for (int i = 0; i < 256; ++i) {
    s.chars[i] = static_cast<std::uint8_t>(i);
    // Using the code as its attribute too runs through every colour pair. Half of them blink, so
    // the visible phase is needed for their glyphs to appear.
    s.attrs[i] = static_cast<std::uint8_t>(i);
  }
  pc::Picture p;
  renderPicture(s, true, false, p);
  for (int i = 0; i < 256; ++i) {
    // Cells fill rows of 80, so code 200 is at row 3, column 41.
    EXPECT_EQ(cellPixels(p, i / 80 + 1, i % 80 + 1), glyphCell(i, i & 15, (i >> 4) & 7)) << i;
  }
}

TEST(Render, GraphicsPixelsAreTheIndices) {
  Screen s = startScreen(7);
  // The first pixel, the end of the first line and the start of the last one would show a wrong
  // line width or a shift.
  s.pixels[0] = 15;
  s.pixels[319] = 3;
  s.pixels[199 * 320] = 9;
  s.chars[0] = 'X';  // characters are already pixels in a graphics mode
  s.cursorShown = true;
  pc::Picture p;
  p.indices.assign(5, 1);  // a reused picture of another size
  // Hidden blink phase and visible cursor are the flags that would change a text picture; here
  // they must make no difference.
  renderPicture(s, false, true, p);
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 200);
  EXPECT_EQ(p.indices, s.pixels);
}

}  // namespace
