/*
 * Builds the table of window options that the command line and settings file are read against,
 * together with the help text. The handlers write straight into the caller's WindowOptions through
 * references, so that object must outlive the returned HostOptions. The list starts with the scale
 * and the recording, and the yes/no pairs are then slotted between them.
 */
#include "platform/window/window_options.h"

#include <string>

#include "kit/output_file.h"

namespace platform {

pc::HostOptions windowHostOptions(WindowOptions& o) {
  pc::HostOptions host;
  host.name = "window";
  host.heading = "Window (the default):";
  host.options = {
      {"--scale", "N", "integer scale of the picture, 1..16 (default: the largest\nthat fits)",
       [&o](std::string_view v) -> std::string {
         std::uint64_t n;
         // The order matters: n has no value until the parse succeeds. Zero is within the parser's
         // limit of 16, so "0" needs the second test; in the options it stands for the largest
         // scale that fits.
         if (!pc::parseWholeNumber(v, 16, n) || n < 1) {
           return pc::badOptionValue("--scale", v, "a whole number 1..16");
         }
         o.scale = static_cast<int>(n);
         return "";
       },
       "", "scale", "a whole number 1..16"},
      pc::recordOption(o.recordPath,
                       "record what the window shows as an animated GIF, from\n"
                       "the start until Shift+F12 or the end"),
  };
  // Each yes/no option after the scale, with its opposite just below it.
  auto flags = [&host](std::vector<pc::CommandOption> pair) {
    // Inserting before the last entry keeps the recording option at the end and the pairs in call
    // order: scale, fullscreen pair, mute pair, square-pixels pair, record. The list must already
    // hold that last entry.
    host.options.insert(host.options.end() - 1, pair.begin(), pair.end());
  };
  flags(pc::flagOptions("--fullscreen", "start full screen", "--windowed",
                        "start in a window (undoes fullscreen = yes in the\nsettings file)",
                        "fullscreen", o.fullscreen));
  flags(pc::flagOptions("--mute", "no sound: the beep is silent", "--sound",
                        "the beep sounds (undoes mute = yes in the settings file)", "mute",
                        o.mute));
  flags(pc::flagOptions(
      "--square-pixels", "square pixels instead of the 4:3 picture of a PC monitor",
      "--no-square-pixels", "the 4:3 picture (undoes square-pixels = yes in the\nsettings file)",
      "square-pixels", o.squarePixels));
  host.settingsFile = true;
  host.notes =
      "  Alt+Enter or F11 switches between window and full screen; Ctrl+plus and\n"
      "  Ctrl+minus make the window one scale larger or smaller (up to what fits the\n"
      "  desktop), Ctrl+0 brings back the scale it opened with. F12 saves a screenshot\n"
      "  (PNG) and Shift+F12 starts or stops a GIF recording, both into the pictures\n"
      "  folder (XDG_PICTURES_DIR, also from user-dirs.dirs), else ~/Pictures, else the\n"
      "  current folder. Ctrl+Q quits as closing the window does. These keys never\n"
      "  reach the program.";
  // Looks at the path when called, not now, so it sees what the options have filled in by then. An
  // empty path means no recording from the start and passes with an empty message.
  host.check = [&o]() -> std::string {
    return o.recordPath.empty() ? "" : pc::checkOutputPath(o.recordPath);
  };
  return host;
}

}  // namespace platform
