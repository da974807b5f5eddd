#include "platform/window/window_options.h"

namespace platform {

pc::HostOptions windowHostOptions(WindowOptions& o) {
  pc::HostOptions host;
  host.name = "window";
  host.heading = "Window (the default):";
  host.options = {
      {"--scale", "N", "integer scale of the picture, 1..16 (default: the largest that fits)",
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
  };
  host.notes =
      "  Alt+Enter switches between window and full screen; closing the window ends the program.";
  return host;
}

}  // namespace platform
