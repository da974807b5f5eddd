/*
 * Builds the description of the terminal host's command-line options: the texts for the help and,
 * beside them, the handlers that store what was given. Nothing is parsed when the description is
 * built; the fields of the caller's TerminalOptions change later, as the handlers run. The speed
 * and programName fields have no entry here and keep what the caller put in them.
 */
#include "platform/terminal/terminal_options.h"

#include "kit/output_file.h"

namespace platform {

// The handlers hold `o` by reference, so it must outlive the returned HostOptions and every copy
// of its handlers.
pc::HostOptions terminalHostOptions(TerminalOptions& o) {
  pc::HostOptions host;
  host.name = "terminal";
  host.selector = "--terminal";
  host.heading =
      "Terminal (--terminal): in the terminal the program was started from (80x24 or\n"
      "larger), also over SSH. Colours follow COLORTERM and TERM. Ctrl+C ends the\n"
      "program as SIGINT does (status 130), Ctrl+\\ as SIGQUIT does (131); Ctrl+Z\n"
      "suspends.";
  host.options = {
      {"--terminal-graphics", "blocks|quadrants|sextants|sixel",
       "how the graphics screens are drawn: half blocks (2 pixels\n"
       "a cell), quadrants (2x2), sextants (2x3, needs a terminal\n"
       "or font with the legacy computing symbols) or sixel images\n"
       "(default: sixel when the terminal says it shows them, else\n"
       "sextants in kitty, foot and WezTerm, else half blocks)",
       [&o](std::string_view v) -> std::string {
         // Matching is exact: "sixel" stores Graphics::Sixel, while "Sixel" or "detect" reaches
         // the last branch and leaves the field as it was. Detect is therefore had only by not
         // giving the option.
         if (v == "blocks") {
           o.graphics = TerminalOptions::Graphics::Blocks;
         } else if (v == "quadrants") {
           o.graphics = TerminalOptions::Graphics::Quadrants;
         } else if (v == "sextants") {
           o.graphics = TerminalOptions::Graphics::Sextants;
         } else if (v == "sixel") {
           o.graphics = TerminalOptions::Graphics::Sixel;
         } else {
           return pc::badOptionValue("--terminal-graphics", v,
                                     "blocks, quadrants, sextants or sixel");
         }
         return "";
       }},
      {"--keep-ctrl-c", "",
       "Ctrl+C and Ctrl+\\ are keys for the program (codes 3 and\n"
       "28) instead of ending it; SIGINT and SIGQUIT from\n"
       "elsewhere still end it",
       [&o](std::string_view) -> std::string {
         // The handler ignores its argument and can only switch the flag on.
         o.keepCtrlC = true;
         return "";
       }},
      {"--terminal-text", "",
       "plain text for screen readers, braille displays and pipes:\n"
       "each line the program writes or rewrites, once, and the\n"
       "line being typed, with no cursor movement and no colour;\n"
       "standard input and output may be pipes (the end of input\n"
       "ends the program as a hangup does)",
       [&o](std::string_view) -> std::string {
         // Independent of the graphics choice: neither handler looks at or resets the other's
         // field.
         o.text = true;
         return "";
       }},
      pc::recordOption(o.recordPath,
                       "what the terminal showed as an animated GIF, looping: one\n"
                       "frame per picture shown, each as long as it was shown"),
  };
  return host;
}

}  // namespace platform
