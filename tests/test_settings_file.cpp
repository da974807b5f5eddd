// The settings file, read against the window's options and --speed: the lines it takes and
// skips, what a skipped line says, where the file is looked for and what stands in its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/escaped.h"
#include "kit/settings_file.h"
#include "kit/user_files.h"
#include "platform/window/window_options.h"
#include "test_files.h"

namespace {

using pc::SettingsProblem;
using platform::WindowOptions;
using testing_support::Environment;
using testing_support::TempDir;

// What the settings set, as the runner hands them on: the window's options and --speed.
struct WindowSettings {
  WindowOptions window;
  std::optional<pc::Speed> speed;
};

// The options the file is read against, filling `into`.
class Table {
 public:
  explicit Table(WindowSettings& into)
      : host_(platform::windowHostOptions(into.window)), speed_(pc::speedOption(into.speed)) {
    for (const pc::CommandOption& option : host_.options) options_.push_back(&option);
    options_.push_back(&speed_);
  }
  const std::vector<const pc::CommandOption*>& options() const { return options_; }

 private:
  pc::HostOptions host_;
  pc::CommandOption speed_;
  std::vector<const pc::CommandOption*> options_;
};

WindowSettings parseWindowSettings(std::string_view text, std::vector<SettingsProblem>& problems) {
  WindowSettings settings;
  pc::applySettings(text, Table(settings).options(), problems);
  return settings;
}

std::vector<std::string> applyWindowSettings(WindowSettings& settings, const std::string& path,
                                             pc::SettingsOrigins<std::string>* origins = nullptr) {
  return pc::applySettingsFile(path, Table(settings).options(), origins);
}

std::string shown(const WindowSettings& s) {
  auto flag = [](bool b) { return b ? "yes" : "no"; };
  return "scale=" + std::to_string(s.window.scale) + " fullscreen=" + flag(s.window.fullscreen) +
         " mute=" + flag(s.window.mute) + " square=" + flag(s.window.squarePixels) +
         " speed=" + (s.speed ? std::to_string(s.speed->factor) : "-");
}

TEST(SettingsFile, Lines) {
  WindowSettings none;
  auto scale = [](int n) {
    WindowSettings s;
    s.window.scale = n;
    return s;
  };
  WindowSettings all;
  all.window.scale = 3;
  all.window.fullscreen = true;
  all.window.mute = false;
  all.window.squarePixels = true;
  all.speed = pc::Speed{2};
  WindowSettings instant;
  instant.speed = pc::Speed::instant();
  WindowSettings muted;
  muted.window.mute = true;
  WindowSettings doubled;
  doubled.speed = pc::Speed{2};

  struct Case {
    std::string text;
    WindowSettings settings;
    std::vector<std::size_t> badLines;
    const char* said = "";  // the first problem says this
  } cases[] = {
      {"scale = 3\nfullscreen = yes\nmute = no\nsquare-pixels = on\nspeed = 2\n", all, {}},
      {"scale=3\r\nfullscreen=TRUE\r\nmute=off\r\nsquare-pixels=1\r\nspeed=2", all, {}},
      {"\tscale  =  3   # the largest on this laptop\n", scale(3), {}},
      {"speed = instant\n", instant, {}},
      {"mute = Yes\n", muted, {}},
      // Comments and blank lines.
      {"# scale = 9\n\n   \n\t# fullscreen = yes\n", none, {}},
      {"", none, {}},
      {"\n\n\n", none, {}},
      // A name given again: the later value; a bad later value leaves the earlier one.
      {"scale = 2\nscale = 5\n", scale(5), {}},
      {"mute = yes\nmute = no\n", none, {}},
      {"speed = 2\nspeed = 0\n",
       doubled,
       {2},
       "speed takes instant, period or a positive number, not '0'"},
      {"scale = 2\nscale = 50\n", scale(2), {2}, "scale takes a whole number 1..16, not '50'"},
      // Bad lines: each is skipped, the others are taken.
      {"scale = 0\n", none, {1}, "not '0'"},
      {"scale = 17\n", none, {1}, "not '17'"},
      {"scale = -1\n", none, {1}, "not '-1'"},
      {"scale = 2x\n", none, {1}, "not '2x'"},
      {"scale =\n", none, {1}, "not ''"},
      {"scale = 99999999999999999999999\n", none, {1}, "1..16"},
      {"fullscreen = maybe\nscale = 4\n", scale(4), {1}, "fullscreen takes yes or no, not 'maybe'"},
      {"speed = fast\n", none, {1}, "speed takes instant, period or a positive number"},
      {"speed = 0\n", none, {1}, "not '0'"},
      {"zoom = 2\n", none, {1}, "unknown setting 'zoom'"},
      {"Scale = 2\n", none, {1}, "unknown setting 'Scale'"},
      {"= 2\n", none, {1}, "unknown setting ''"},
      {"scale 3\n", none, {1}, "not a setting (name = value): 'scale 3'"},
      {"[window]\nscale = 3\n", scale(3), {1}, "'[window]'"},
      {"scale = 3\n\nbogus\n\nmute = maybe\n", scale(3), {3, 5}, "'bogus'"},
      // Control bytes and bytes that are not text are written out.
      {"\x1b]0;owned\x07 = 1\n", none, {1}, "unknown setting '\\e]0;owned\\x07'"},
      {"scale = \xff\n", none, {1}, "not '\\xFF'"},
      {std::string("scale = 2\0\n", 11), none, {1}, "not '2\\x00'"},
  };
  for (const Case& c : cases) {
    std::vector<SettingsProblem> problems;
    const WindowSettings got = parseWindowSettings(c.text, problems);
    EXPECT_EQ(shown(got), shown(c.settings)) << pc::escaped(c.text);
    std::vector<std::size_t> lines;
    for (const SettingsProblem& p : problems) lines.push_back(p.line);
    EXPECT_EQ(lines, c.badLines) << pc::escaped(c.text);
    if (!problems.empty()) {
      EXPECT_NE(problems[0].what.find(c.said), std::string::npos) << problems[0].what;
    }
  }
}

TEST(SettingsFile, AnOverlongLineIsShownCut) {
  const std::string value(5000, '7');
  std::vector<SettingsProblem> problems;
  // Three lines: a value of 5000 digits, a comment of 100002 bytes, and a value that starts with a
  // valid two-byte character followed by 100 lead bytes that lack their second byte.
  parseWindowSettings("scale = " + value + "\n# " + std::string(100000, 'c') + "\nmute = é" +
                          std::string(100, '\xc3') + "\n",
                      problems);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].line, 1u);
  // The bound covers the whole message, wording included; with the value uncut it would run past
  // 5000 bytes.
  EXPECT_LT(problems[0].what.size(), 120u) << problems[0].what;
  EXPECT_NE(problems[0].what.find("777...'"), std::string::npos) << problems[0].what;
  EXPECT_EQ(problems[1].line, 3u);  // the long comment is one line, and skipped quietly
  // The limit is looser than for the digits because a byte that is not text grows when written
  // out: as four characters each, the 100 stray bytes alone would take 400, so staying under 300
  // needs a cut.
  EXPECT_LT(problems[1].what.size(), 300u);
}

// A settings file in a fresh folder, and the options it leads to.
class SettingsRun {
 public:
  std::string path() const { return dir_.file("settings"); }
  void write(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
  std::vector<std::string> apply(WindowSettings& settings) const {
    return applyWindowSettings(settings, path());
  }

 private:
  TempDir dir_;
};

TEST(SettingsFile, BadLinesAreReportedByFileAndLine) {
  SettingsRun run;
  run.write("scale = 2\nmute = perhaps\n");
  WindowSettings options;
  const std::vector<std::string> report = run.apply(options);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], run.path() + ":2: mute takes yes or no, not 'perhaps'; line skipped");
  EXPECT_EQ(options.window.scale, 2);
  EXPECT_FALSE(options.window.mute);

  // Many bad lines: a few one by one, then how many more.
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "bad\n";
  run.write(many + "scale = 4\n");
  WindowSettings rest;
  const std::vector<std::string> capped = run.apply(rest);
  ASSERT_EQ(capped.size(), 6u);
  EXPECT_EQ(capped[4].substr(run.path().size()),
            ":5: not a setting (name = value): 'bad'; line skipped");
  EXPECT_EQ(capped[5], run.path() + ": 995 more bad lines skipped");
  EXPECT_EQ(rest.window.scale, 4);
}

// Where each setting taken was set, for the messages about its value later: the last line
// that set it, never a skipped one, the path escaped as in the file's other messages.
TEST(SettingsFile, NamesTheLineThatSetEachSetting) {
  SettingsRun run;
  run.write("scale = 2\nmute = yes\n# scale = 5\nscale = 3\nscale = 40\nmute = no\n");
  WindowSettings options;
  pc::SettingsOrigins<std::string> origins;
  applyWindowSettings(options, run.path(), &origins);
  EXPECT_EQ(options.window.scale, 3);
  EXPECT_EQ(origins, (pc::SettingsOrigins<std::string>{{"scale", run.path() + ":4"},
                                                       {"mute", run.path() + ":6"}}));

  TempDir dir;
  const std::string odd = dir.file("odd\x1b]0;x\x07");
  std::ofstream(odd) << "\n\nscale = 2\n";
  WindowSettings oddOptions;
  applyWindowSettings(oddOptions, odd, &origins);
  EXPECT_EQ(origins.at("scale"), pc::escaped(odd) + ":3");
  EXPECT_EQ(origins.at("scale").find('\x1b'), std::string::npos);
}

TEST(SettingsFile, WhatStandsInTheFilesPlace) {
  const WindowOptions defaults;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* said;  // empty: nothing to report
  } cases[] = {
      {"no file", [](const std::string&) {}, ""},
      {"a folder", [](const std::string& p) { mkdir(p.c_str(), 0700); }, "not a regular file"},
      // Opened without waiting: a FIFO nobody writes would otherwise hang the start.
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"a link to a device", [](const std::string& p) { (void)symlink("/dev/zero", p.c_str()); },
       "not a regular file"},
      {"an empty file", [](const std::string& p) { std::ofstream{p}; }, ""},
  };
  for (const Case& c : cases) {
    SettingsRun run;
    c.make(run.path());
    WindowSettings options;
    const std::vector<std::string> report = run.apply(options);
    EXPECT_EQ(options.window.scale, defaults.scale) << c.name;
    if (*c.said == '\0') {
      EXPECT_TRUE(report.empty()) << c.name;
    } else {
      ASSERT_EQ(report.size(), 1u) << c.name;
      EXPECT_EQ(report[0], run.path() + ": " + c.said + "; the defaults are used") << c.name;
    }
  }
  if (geteuid() != 0) {  // root reads any file
    SettingsRun run;
    run.write("scale = 2\n");
    chmod(run.path().c_str(), 0);
    WindowSettings options;
    const std::vector<std::string> report = run.apply(options);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], run.path() + ": cannot read: Permission denied; the defaults are used");
    EXPECT_EQ(options.window.scale, 0);
  }
}

TEST(SettingsFile, OnlyTheFirst64KiBAreRead) {
  SettingsRun run;
  // The bound falls inside the last line, which is left out rather than read cut.
  std::string text = "scale = 2\n" + std::string(pc::kMaxUserFileBytes - 20, '#') + "\n";
  text += "scale = 12\n";
  ASSERT_GT(text.size(), pc::kMaxUserFileBytes);
  run.write(text);
  WindowSettings options;
  const std::vector<std::string> report = run.apply(options);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0], run.path() + ": longer than 64 KiB; the rest is ignored");
  EXPECT_EQ(options.window.scale, 2);

  // Exactly at the bound: all of it.
  text = "scale = 7\n" + std::string(pc::kMaxUserFileBytes - 11, '#') + "\n";
  ASSERT_EQ(text.size(), pc::kMaxUserFileBytes);
  run.write(text);
  WindowSettings whole;
  EXPECT_TRUE(run.apply(whole).empty());
  EXPECT_EQ(whole.window.scale, 7);
}

TEST(SettingsFile, WhereTheFileIs) {
  struct Case {
    const char* xdg;   // null: unset
    const char* home;  // null: unset
    const char* path;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/promo/settings"},
      {nullptr, "/home/u", "/home/u/.config/promo/settings"},
      {"", "/home/u", "/home/u/.config/promo/settings"},
      {"relative", "/home/u", "/home/u/.config/promo/settings"},  // only absolute paths count
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  {
    Environment keep({"XDG_CONFIG_HOME", "HOME"});
    for (const Case& c : cases) {
      c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
      c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
      EXPECT_EQ(pc::settingsPath("promo"), c.path)
          << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
  }

  // A path with control bytes in it is written out in the report.
  TempDir dir;
  const std::string odd = dir.file("a\x1b[2Jb");
  std::ofstream(odd) << "bad\n";
  WindowSettings options;
  const std::vector<std::string> report = applyWindowSettings(options, odd);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].find('\x1b'), std::string::npos);
  EXPECT_NE(report[0].find("a\\e[2Jb:1: "), std::string::npos) << report[0];
}

}  // namespace
