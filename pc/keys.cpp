#include "pc/keys.h"

namespace pc {

bool sameKeyName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

namespace {

struct NamedKey {
  std::string_view name;
  KeyEvent key;
};
constexpr NamedKey kCharacterKeys[] = {
    {"Enter", {code::Enter, scan::Enter}},
    {"Esc", {code::Esc, scan::Esc}},
    {"Backspace", {code::Backspace, scan::Backspace}},
    {"Tab", {code::Tab, scan::Tab}},
    {"Space", {code::Space, scan::Space}},
};

}  // namespace

std::optional<KeyEvent> namedKey(std::string_view name) {
  for (const NamedKey& key : kCharacterKeys)
    if (sameKeyName(name, key.name)) return key.key;
  for (const ExtendedKey& key : kExtendedKeys)
    if (sameKeyName(name, key.name)) return KeyEvent{0, key.plain};
  return std::nullopt;
}

}  // namespace pc
