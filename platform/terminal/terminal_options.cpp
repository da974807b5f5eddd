#include "platform/terminal/terminal_options.h"

#include "pc/output_file.h"

namespace platform {

pc::HostOptions terminalHostOptions(TerminalOptions& o) {
  pc::HostOptions host;
  host.name = "terminal";
  host.selector = "--terminal";
  host.heading =
      "Terminal (--terminal): in the terminal the program was started from (80x25 or larger),\n"
      "also over SSH. Colours follow COLORTERM and TERM. Ctrl+C ends the program as SIGINT\n"
      "does (status 130), Ctrl+\\ as SIGQUIT does (131); Ctrl+Z suspends.";
  host.options = {
      {"--terminal-graphics", "blocks|sixel",
       "how the graphics screens are drawn: half-block characters or sixel\n"
       "images (default: sixel when the terminal says it shows them)",
       [&o](std::string_view v) -> std::string {
         if (v == "blocks") {
           o.graphics = TerminalOptions::Graphics::Blocks;
         } else if (v == "sixel") {
           o.graphics = TerminalOptions::Graphics::Sixel;
         } else {
           return pc::badOptionValue("--terminal-graphics", v, "blocks or sixel");
         }
         return "";
       }},
      {"--keep-ctrl-c", "",
       "Ctrl+C and Ctrl+\\ are keys for the program (codes 3 and 28) instead of\n"
       "ending it; SIGINT and SIGQUIT from elsewhere still end it",
       [&o](std::string_view) -> std::string {
         o.keepCtrlC = true;
         return "";
       }},
      pc::recordOption(o.recordPath,
                       "what the terminal showed as an animated GIF, looping: one frame per\n"
                       "picture shown, each as long as it was shown"),
  };
  return host;
}

}  // namespace platform
