#pragma once
// Where the window's screenshots and recordings go: the user's pictures folder as desktops
// name it, the way `xdg-user-dir PICTURES` finds it.
#include <optional>
#include <string>
#include <string_view>

namespace platform::window {

// The folder that the text of a user-dirs.dirs file names for XDG_PICTURES_DIR. The file is
// a list of shell assignments, of which only the two forms desktops write are taken:
// XDG_PICTURES_DIR="$HOME/Bilder" (`home` put in for $HOME) and XDG_PICTURES_DIR="/absolute";
// a backslash in the quotes keeps the next character as it is. Any other line, and any value
// a shell would expand further or that is relative, is ignored; a later line wins.
std::optional<std::string> picturesDirInUserDirs(std::string_view text, std::string_view home);

// The first of these that is a folder: $XDG_PICTURES_DIR (absolute), what
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs) names, and ~/Pictures,
// which is made when it is missing; none (never the current folder) without a home folder or
// when ~/Pictures cannot be made. The file is read only when it is a regular file, at most its
// first 64 KiB.
std::optional<std::string> picturesFolder();

}  // namespace platform::window
