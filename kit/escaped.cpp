/*
 * Walks the text once, decoding bytes from 0x80 up as UTF-8 and sorting ASCII by a switch, and
 * copies or escapes each piece into a new string.
 */
#include "kit/escaped.h"

#include "pc/cp437.h"

namespace pc {

namespace {

void appendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const std::size_t start = pos;
      const long code = decodeUtf8(text, pos);
      if (code < 0) {
        // Only this byte is given up, so decoding resumes at the very next one.
        appendHex(out, byte);
        ++pos;
      } else if (code < 0xA0) {  // a C1 control
        // Every byte of the character is written out: U+0085, stored as C2 85, becomes \xC2\x85.
        for (std::size_t i = start; i < pos; ++i)
          appendHex(out, static_cast<unsigned char>(text[i]));
      } else {
        out.append(text.substr(start, pos - start));
      }
      continue;
    }
    ++pos;
    switch (byte) {
      case 0x1B:
        out += "\\e";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      // Doubling keeps a typed backslash and e apart from a real ESC.
      case '\\':
        out += "\\\\";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          appendHex(out, byte);
        } else {
          out += static_cast<char>(byte);
        }
    }
  }
  return out;
}

}  // namespace pc
