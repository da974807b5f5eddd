/*
 * Turns the lines of a settings file into calls of the options' own applyValue(), and whatever
 * could not be used into messages for the user. applySettingsFile() gets the text from
 * readSmallFile(), applySettings() splits it into keys and values, and setValue() finds the option
 * and hands it the value. Problems travel back up as strings, an empty one meaning success, and a
 * bad line does not stop the lines after it. settingsHelp() builds its text from the same option
 * descriptions.
 */
#include "kit/settings_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "kit/escaped.h"
#include "kit/user_files.h"

namespace pc {

namespace {

constexpr std::size_t kShownBytes = 60;    // of a bad line's text in its message
constexpr std::size_t kShownProblems = 5;  // bad lines reported one by one

// `text` quoted for a message: escaped, and cut (at a character's start) when it is long.
std::string quoted(std::string_view text) {
  if (text.size() <= kShownBytes) return "'" + escaped(text) + "'";
  // text[60] is the first byte left out and exists, as the text is longer than that. When it is a
  // UTF-8 continuation byte the cut moves back to the character's first byte: a three-byte
  // character at 59 to 61 gives a cut of 59.
  std::size_t cut = kShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "'" + escaped(text.substr(0, cut)) + "...'";
}

std::optional<bool> yesOrNo(std::string_view v) {
  auto is = [v](std::string_view word) {
    // This form of std::equal compares lengths too, so "y" does not pass for "yes". Only `a` is
    // lowered, so the words listed below must be in lower case.
    return std::equal(v.begin(), v.end(), word.begin(), word.end(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
  };
  if (is("yes") || is("true") || is("on") || is("1")) return true;
  if (is("no") || is("false") || is("off") || is("0")) return false;
  return std::nullopt;
}

const CommandOption* named(const std::vector<const CommandOption*>& options, std::string_view name,
                           bool byKey) {
  for (const CommandOption* option : options) {
    if ((byKey ? option->settingsKey : option->name) == name) return option;
  }
  return nullptr;
}

// Applies `value` to the option whose settings key is `key`; the problem, empty when it is
// taken.
std::string setValue(const std::vector<const CommandOption*>& options, std::string_view key,
                     std::string_view value) {
  // A line such as "= 3" has an empty key, which would otherwise match the first option without a
  // settings key.
  const CommandOption* option = key.empty() ? nullptr : named(options, key, true);
  if (option == nullptr) return "unknown setting " + quoted(key);
  if (option->valueName.empty()) {
    const std::optional<bool> yes = yesOrNo(value);
    // A no is carried out by the opposite option, looked up by name; when `options` does not hold
    // it, the no is refused like a word that is neither.
    const CommandOption* chosen = yes && !*yes ? named(options, option->opposite, false) : option;
    if (!yes || chosen == nullptr)
      return std::string(key) + " takes yes or no, not " + quoted(value);
    return chosen->applyValue("");
  }
  if (option->applyValue(value).empty()) return "";
  return std::string(key) + " takes " + option->settingsTakes + ", not " + quoted(value);
}

}  // namespace

void applySettings(std::string_view text, const std::vector<const CommandOption*>& options,
                   std::vector<SettingsProblem>& problems, SettingsOrigins<std::size_t>* origins) {
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view whole = text.substr(0, end);
    // The last line may lack its newline. npos + 1 wraps to 0, which would leave `text` as it was
    // and the loop without an end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    std::string_view line = whole.substr(0, whole.find('#'));  // a comment runs to the end
    line = trimmed(line);
    if (line.empty()) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problems.push_back({number, "not a setting (name = value): " + quoted(trimmed(whole))});
      continue;
    }
    const std::string_view key = trimmed(line.substr(0, eq));
    std::string problem = setValue(options, key, trimmed(line.substr(eq + 1)));
    if (!problem.empty()) {
      problems.push_back({number, std::move(problem)});
    } else if (origins != nullptr) {
      (*origins)[std::string(key)] = number;
    }
  }
}

std::string settingsPath(std::string_view program) {
  const std::optional<std::string> config = configFolder();
  return config ? *config + "/" + std::string(program) + "/settings" : std::string();
}

std::vector<std::string> applySettingsFile(const std::string& path,
                                           const std::vector<const CommandOption*>& options,
                                           SettingsOrigins<std::string>* origins) {
  std::vector<std::string> report;
  // settingsPath() gives an empty path when there is no configuration folder; that is no problem
  // to report.
  if (path.empty()) return report;
  const std::string shownPath = escaped(path);
  const SmallFile file = readSmallFile(path, kMaxUserFileBytes);
  switch (file.state) {
    case SmallFile::State::Missing:
      return report;
    case SmallFile::State::NotRegular:
      report.push_back(shownPath + ": not a regular file; the defaults are used");
      return report;
    case SmallFile::State::Failed:
      report.push_back(shownPath + ": cannot read: " + std::strerror(file.error) +
                       "; the defaults are used");
      return report;
    case SmallFile::State::Read:
      break;
  }
  // The whole lines kept are still applied. The size is spelled out here, so it must follow
  // kMaxUserFileBytes.
  if (file.cut) report.push_back(shownPath + ": longer than 64 KiB; the rest is ignored");

  std::vector<SettingsProblem> problems;
  SettingsOrigins<std::size_t> lines;
  applySettings(file.text, options, problems, &lines);
  if (origins != nullptr) {
    for (const auto& [key, line] : lines) (*origins)[key] = shownPath + ":" + std::to_string(line);
  }
  for (std::size_t i = 0; i < problems.size() && i < kShownProblems; ++i) {
    report.push_back(shownPath + ":" + std::to_string(problems[i].line) + ": " + problems[i].what +
                     "; line skipped");
  }
  // Seven bad lines give five messages and then "2 more bad lines skipped".
  if (problems.size() > kShownProblems) {
    report.push_back(shownPath + ": " + std::to_string(problems.size() - kShownProblems) +
                     " more bad lines skipped");
  }
  return report;
}

std::string settingsHelp(std::string_view program,
                         const std::vector<const CommandOption*>& options) {
  const std::string p(program);
  // The words of the text; a setting ("scale = N,") is one word, kept on one line.
  std::vector<std::string> words;
  auto add = [&words](std::string_view text) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find(' ', start), text.size());
      words.emplace_back(text.substr(start, end - start));
      start = end + 1;
    }
  };
  add("Defaults for these options are read from $XDG_CONFIG_HOME/" + p +
      "/settings (default ~/.config/" + p + "/settings), one per line:");
  for (const CommandOption* option : options) {
    if (option->settingsKey.empty()) continue;
    words.push_back(option->settingsKey + " = " +
                    (option->valueName.empty() ? std::string("yes|no") : option->valueName) + ",");
  }
  words.back().back() = ';';
  add("'#' starts a comment. The command line wins over the file.");
  // Filled into lines of at most 80 columns, indented by two.
  std::string lines;
  std::string line = " ";
  for (const std::string& word : words) {
    // The 1 is the space before the word: a line of 74 takes a word of 5 and ends at 80, while a
    // word of 6 starts a new line.
    if (line.size() + 1 + word.size() > 80) {
      lines += line + "\n";
      line = " ";
    }
    line += " " + word;
  }
  return lines + line;
}

}  // namespace pc
