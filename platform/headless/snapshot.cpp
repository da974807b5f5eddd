/*
 * Builds the JSON text of a dump from values that nlohmann::json serialises and a layout made by
 * hand, which keeps short arrays on one line while rows and tones get a line each. Each field is
 * first turned into JSON text and kept with its key in a list. The last loop joins that list, so
 * the order of the add calls is the order of the output.
 */
#include "platform/headless/snapshot.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "kit/announcer.h"
#include "pc/cp437.h"

namespace platform {

namespace {

using Json = nlohmann::ordered_json;

std::string rowText(const pc::Screen& screen, int row) {
  std::string text;
  for (char32_t c : pc::rowCells(screen, row)) pc::appendUtf8(text, c);
  return text;
}

std::string rowAttributes(const pc::Screen& screen, int row) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (int column = 0; column < screen.columns; ++column) {
    std::size_t cell = static_cast<std::size_t>(row) * screen.columns + column;
    // A cell past the end of attrs counts as 0, so every column still gives two digits. Attribute
    // 0x1f is written as 1f.
    std::uint8_t attr = cell < screen.attrs.size() ? screen.attrs[cell] : 0;
    text += kHex[attr >> 4];
    text += kHex[attr & 15];
  }
  return text;
}

std::string dumpValue(const Json& value) {
  // Indent -1 keeps the value on one line. With strict handling the library throws on invalid
  // UTF-8 instead of replacing it.
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// A list of values already in JSON, one per line.
std::string lineList(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n    " : ",\n    ";
    out += items[i];
  }
  // An empty list stays [] on a single line.
  out += items.empty() ? "]" : "\n  ]";
  return out;
}

std::string rowList(const std::vector<std::string>& rows) {
  std::vector<std::string> items;
  items.reserve(rows.size());
  for (const std::string& row : rows) items.push_back(dumpValue(row));
  return lineList(items);
}

// To a thousandth: what a reader compares, free of the last bits of a division.
double thousandths(double value) {
  // For example, 0.33333 becomes 333.33, is rounded to 333 and gives 0.333.
  return std::round(value * 1000) / 1000;
}

}  // namespace

std::string dumpJson(const pc::Screen& screen, const RunSummary& summary) {
  std::vector<std::pair<std::string, std::string>> fields;
  // The value must already be JSON text; a plain string passed here would come out without quotes.
  auto add = [&fields](const char* key, std::string value) {
    fields.emplace_back(key, std::move(value));
  };
  add("stop", dumpValue(summary.stop));
  add("exitStatus", dumpValue(summary.exitStatus));
  add("error", summary.error ? dumpValue(*summary.error) : "null");
  add("ticks", dumpValue(summary.ticks));
  add("mode", dumpValue(screen.mode));
  add("columns", dumpValue(screen.columns));
  add("rows", dumpValue(screen.rows));
  add("cursor", dumpValue(Json::array({screen.cursorRow, screen.cursorColumn})));
  std::vector<std::string> text, attributes;
  for (int row = 0; row < screen.rows; ++row) {
    text.push_back(rowText(screen, row));
    // Outside mode 0 the attributes field is left out altogether, not written as an empty list.
    if (screen.mode == 0) attributes.push_back(rowAttributes(screen, row));
  }
  add("text", rowList(text));
  if (screen.mode == 0) add("attributes", rowList(attributes));
  add("palette", dumpValue(screen.palette));
  add("dac", dumpValue(screen.dac));
  add("beeps", dumpValue(summary.beeps));
  std::vector<std::string> tones;
  for (const ToneHeard& tone : summary.tones) {
    // The library makes an object of this list, not an array, because each element is a pair that
    // starts with a string.
    tones.push_back(dumpValue(Json{{"at", thousandths(tone.at)},
                                   {"frequency", thousandths(tone.frequency)},
                                   {"ticks", thousandths(tone.ticks)}}));
  }
  add("tones", lineList(tones));

  std::string out = "{";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += i == 0 ? "\n  " : ",\n  ";
    out += dumpValue(fields[i].first);
    out += ": ";
    out += fields[i].second;
  }
  out += "\n}\n";
  return out;
}

}  // namespace platform
