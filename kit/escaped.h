#pragma once
// Text from outside (a command line, a key script, a file name, an environment variable) as a
// message may repeat it: printable characters as they are, everything a terminal could act on
// written out, so that a message never moves the cursor, sets a title or rings the bell.
//   ESC \e, TAB \t, LF \n, CR \r, a backslash \\ (doubled);
//   other control bytes (C0, DEL), the C1 controls U+0080..U+009F and bytes that are not
//   well-formed UTF-8: \xHH, one per byte, in upper-case hexadecimal
// Well-formed UTF-8 characters from U+00A0 up are kept. The form is unambiguous: each input
// gives one output and the output reads back to the input.
#include <string>
#include <string_view>

namespace pc {

std::string escaped(std::string_view text);

// `text` without the line ends (LF, CR) at its end: a report as the one line a message shows.
constexpr std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace pc
