/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8. One table of 256 code
 * points, indexed by byte, serves both directions: a direct lookup one way, a linear search the
 * other. The UTF-8 functions don't touch it, so a caller turns text into bytes by decoding first
 * and then looking up the code point.
 */
#include "pc/cp437.h"

#include <string_view>

namespace pc {

namespace {

// Byte 0 shows as a blank, so it is listed as a space.
constexpr std::u32string_view kTable =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(kTable.size() == 256);

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  return kTable[code];
}

int unicodeToCp437(char32_t c) {
  // 0x7F is left out because byte 127 shows a house glyph, not the control character.
  if (c >= 0x20 && c < 0x7F) return static_cast<int>(c);
  for (int code = 1; code < 256; ++code) {
    if (kTable[code] == c) return code;
  }
  return -1;
}

long decodeUtf8(std::string_view s, std::size_t& pos) {
  if (pos >= s.size()) return -1;
  auto lead = static_cast<unsigned char>(s[pos]);
  if (lead < 0x80) return s[pos++];
  int extra = lead >= 0xF5 ? -1 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
  // The last continuation byte sits at pos + extra, so a sequence cut off by the end is refused.
  if (extra < 0 || pos + extra >= s.size()) return -1;
  // E2 98 BA: the mask 0x0F leaves 2, then 0x98, then 0x263A.
  long c = lead & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return -1;
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr long kMinimum[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
  pos += extra + 1;
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace pc
