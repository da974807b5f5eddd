#include "platform/window/window_options.h"

#include <memory>
#include <set>
#include <string>

#include "kit/output_file.h"

namespace platform {

namespace {

// The yes/no options seen so far: an option and its opposite do not go together.
struct SeenFlags {
  std::set<std::string, std::less<>> names;

  std::string take(std::string_view name, std::string_view opposite) {
    names.emplace(name);
    if (!names.contains(opposite)) return "";
    return std::string(name) + " does not go with " + std::string(opposite);
  }
};

}  // namespace

pc::HostOptions windowHostOptions(WindowOptions& o, std::string_view program) {
  auto seen = std::make_shared<SeenFlags>();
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
       [&o, seen](std::string_view) -> std::string {
         o.fullscreen = true;
         return seen->take("--fullscreen", "--windowed");
       }},
      {"--windowed", "", "start in a window (undoes fullscreen = yes in the\nsettings file)",
       [&o, seen](std::string_view) -> std::string {
         o.fullscreen = false;
         return seen->take("--windowed", "--fullscreen");
       }},
      {"--mute", "", "no sound: the beep is silent",
       [&o, seen](std::string_view) -> std::string {
         o.mute = true;
         return seen->take("--mute", "--sound");
       }},
      {"--sound", "", "the beep sounds (undoes mute = yes in the settings file)",
       [&o, seen](std::string_view) -> std::string {
         o.mute = false;
         return seen->take("--sound", "--mute");
       }},
      {"--square-pixels", "", "square pixels instead of the 4:3 picture of a PC monitor",
       [&o, seen](std::string_view) -> std::string {
         o.squarePixels = true;
         return seen->take("--square-pixels", "--no-square-pixels");
       }},
      {"--no-square-pixels", "",
       "the 4:3 picture (undoes square-pixels = yes in the\nsettings file)",
       [&o, seen](std::string_view) -> std::string {
         o.squarePixels = false;
         return seen->take("--no-square-pixels", "--square-pixels");
       }},
      pc::recordOption(o.recordPath,
                       "record what the window shows as an animated GIF, from\n"
                       "the start until Shift+F12 or the end"),
  };
  host.notes =
      "  Alt+Enter or F11 switches between window and full screen; Ctrl+plus and\n"
      "  Ctrl+minus make the window one scale larger or smaller (up to what fits the\n"
      "  desktop), Ctrl+0 brings back the scale it opened with. F12 saves a screenshot\n"
      "  (PNG) and Shift+F12 starts or stops a GIF recording, both into the pictures\n"
      "  folder (XDG_PICTURES_DIR, also from user-dirs.dirs), else ~/Pictures, else the\n"
      "  current folder. Ctrl+Q quits as closing the window does. These keys never\n"
      "  reach the program.\n"
      "  Defaults for these options are read from $XDG_CONFIG_HOME/" +
      std::string(program) + "/settings\n  (default ~/.config/" + std::string(program) +
      "/settings), one per line: scale = N,\n"
      "  fullscreen = yes|no, mute = yes|no, square-pixels = yes|no, speed = SPEED;\n"
      "  '#' starts a comment. The command line wins over the file.";
  host.check = [&o]() -> std::string {
    return o.recordPath.empty() ? "" : pc::checkOutputPath(o.recordPath);
  };
  return host;
}

}  // namespace platform
