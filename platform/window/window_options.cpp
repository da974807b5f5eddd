#include "platform/window/window_options.h"

#include "pc/output_file.h"

namespace platform {

pc::HostOptions windowHostOptions(WindowOptions& o) {
  pc::HostOptions host;
  host.name = "window";
  host.heading = "Window (the default):";
  host.options = {
      {"--scale", "N", "integer scale of the picture, 1..16 (default: the largest\nthat fits)",
       [&o](std::string_view v) -> std::string {
         std::uint64_t n;
         if (!pc::parseWholeNumber(v, 16, n) || n < 1) {
           return pc::badOptionValue("--scale", v, "a whole number 1..16");
         }
         o.scale = static_cast<int>(n);
         return "";
       }},
      {"--fullscreen", "", "start full screen",
       [&o](std::string_view) -> std::string {
         o.fullscreen = true;
         return "";
       }},
      {"--mute", "", "no sound: the beep is silent",
       [&o](std::string_view) -> std::string {
         o.mute = true;
         return "";
       }},
      {"--square-pixels", "", "square pixels instead of the 4:3 picture of a PC monitor",
       [&o](std::string_view) -> std::string {
         o.squarePixels = true;
         return "";
       }},
      pc::recordOption(o.recordPath,
                       "record what the window shows as an animated GIF, from\n"
                       "the start until Shift+F12 or the end"),
  };
  host.notes =
      "  Alt+Enter switches between window and full screen. F12 saves a screenshot\n"
      "  (PNG) and Shift+F12 starts or stops a GIF recording, both into the pictures\n"
      "  folder (XDG_PICTURES_DIR, also from user-dirs.dirs), else ~/Pictures, else the\n"
      "  current folder. These keys never reach the program. Closing the window or\n"
      "  Ctrl+Q ends the program.";
  host.check = [&o]() -> std::string {
    return o.recordPath.empty() ? "" : pc::checkOutputPath(o.recordPath);
  };
  return host;
}

}  // namespace platform
