/*
 * Builds the command-line options that hosts share, as records the runner can list, match and
 * apply. Each record carries a callback bound by reference to the caller's variable, so that
 * variable must outlive the record. A callback returns an empty string once it has stored the
 * value, or else the problem line from badOptionValue.
 */
#include "kit/options.h"

#include <algorithm>
#include <utility>

#include "kit/escaped.h"
#include "kit/output_file.h"

namespace pc {

bool parseWholeNumber(std::string_view text, std::uint64_t max, std::uint64_t& value) {
  // Twenty digits are enough for the largest 64-bit number; longer text is refused even when it is
  // only leading zeros.
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return false;
    // The result builds up in the caller's variable, so use it only after true: "12x" with a max
    // of 99 returns false but leaves 12.
    value = value * 10 + digit;
  }
  return true;
}

std::string badOptionValue(std::string_view option, std::string_view value,
                           std::string_view expected) {
  return "bad value '" + escaped(value) + "' for " + std::string(option) + ": " +
         std::string(expected);
}

CommandOption recordOption(std::string& path, std::string help) {
  return {"--record", "FILE.gif", std::move(help), [&path](std::string_view v) -> std::string {
            if (v.empty() || v == kStandardOutputName) {
              return badOptionValue("--record", v, "a file name (not standard output)");
            }
            // The recording is a GIF whatever it is called: a name that says otherwise is
            // refused rather than given a misleading extension. Upper case is a GIF too.
            constexpr std::string_view kExtension = ".gif";
            // The size test comes first because the iterator subtraction needs that many
            // characters; being strict, it also refuses a bare ".gif".
            const bool gif = v.size() > kExtension.size() &&
                             std::equal(kExtension.begin(), kExtension.end(),
                                        v.end() - kExtension.size(), [](char a, char b) {
                                          // Only the name's letter is folded: 'G' is 71 - 65 + 97
                                          // = 103, 'g'.
                                          return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
                                        });
            if (!gif) return badOptionValue("--record", v, "a file name ending in .gif");
            path = v;
            return "";
          }};
}

std::vector<CommandOption> flagOptions(std::string name, std::string help, std::string opposite,
                                       std::string oppositeHelp, std::string settingsKey,
                                       bool& flag) {
  auto set = [&flag](bool value) {
    return [&flag, value](std::string_view) -> std::string {
      flag = value;
      return "";
    };
  };
  std::vector<CommandOption> pair(2);
  pair[0] = {name, "", std::move(help), set(true), opposite, std::move(settingsKey), ""};
  // The first record had to copy both names, since they are moved from here. The settings key
  // stays with the first record alone.
  pair[1] = {std::move(opposite), "", std::move(oppositeHelp), set(false), std::move(name), "", ""};
  return pair;
}

CommandOption speedOption(std::optional<Speed>& speed) {
  return {"--speed",
          "SPEED",
          "how fast drawing goes: instant, period (the pace of a\n"
          "386-class PC with a 16-bit VGA card), or a number: that\n"
          "many times the period pace (default: instant headless,\n"
          "period otherwise)",
          [&speed](std::string_view v) -> std::string {
            const std::optional<Speed> parsed = parseSpeed(v);
            if (!parsed) {
              return badOptionValue("--speed", v,
                                    "instant, period or a positive number such as 2 or 0.5");
            }
            // Reached only after a successful parse, so a refused value leaves the earlier speed
            // in place.
            speed = parsed;
            return "";
          },
          "",
          "speed",
          "instant, period or a positive number"};
}

}  // namespace pc
