#pragma once
/// @file
/// Code page 437 as Unicode: what each character byte shows on the screen.
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

/// The code point each byte shows: 1-31 and 127 as their glyphs, 0 as a space.
char32_t cp437ToUnicode(std::uint8_t code);
/// The byte that shows code point `c`, or -1 when code page 437 has none. Never 0.
int unicodeToCp437(char32_t c);
/// Decodes the UTF-8 sequence at `pos` and moves past it; -1 (pos unchanged) when malformed
/// or when `pos` is at or past the end.
long decodeUtf8(std::string_view s, std::size_t& pos);
/// Appends `c` in UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace pc
