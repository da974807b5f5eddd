// Where the window's screenshots and recordings go: the pictures folder of the user-dirs file,
// read as `xdg-user-dir PICTURES` reads it, and the order of the places asked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/window/pictures_folder.h"
#include "test_files.h"

namespace {

using platform::window::picturesDirInUserDirs;
using platform::window::picturesFolder;
using testing_support::Environment;
using testing_support::TempDir;

TEST(PicturesFolder, UserDirsFileLines) {
  const std::optional<std::string> none;
  struct Case {
    const char* text;
    std::optional<std::string> folder;
  } cases[] = {
      // The forms desktops write.
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"", "/home/u/Pictures"},  // no line end
      {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_PICTURES_DIR=\"$HOME/Images\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n",
       "/home/u/Images"},
      {"  XDG_PICTURES_DIR=\"$HOME/P\"   # a comment\n", "/home/u/P"},
      {"XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\" \\$1 \\\\ \\a\"\n",
       "/home/u/My \"Pics\" $1 \\ \\a"},
      {"XDG_PICTURES_DIR=\"$HOME/Fotos é\"\n", "/home/u/Fotos é"},
      // A later line wins; a bad later line leaves the earlier one.
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/home/u/b"},
      {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"b\"\n", "/home/u/a"},
      // Anything a shell would expand further, relative paths and other shapes: ignored.
      {"XDG_PICTURES_DIR=\"Pictures\"\n", none},
      {"XDG_PICTURES_DIR=\"\"\n", none},
      {"XDG_PICTURES_DIR=\"$HOMEX/p\"\n", none},
      {"XDG_PICTURES_DIR=\"${HOME}/p\"\n", none},
      {"XDG_PICTURES_DIR=\"$HOME/$USER\"\n", none},
      {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", none},
      {"XDG_PICTURES_DIR=\"/tmp/`id`\"\n", none},
      {"XDG_PICTURES_DIR=$HOME/p\n", none},
      {"XDG_PICTURES_DIR='/tmp/p'\n", none},
      {"XDG_PICTURES_DIR=\"/tmp/p\n", none},
      {"XDG_PICTURES_DIR=\"/tmp/p\"; rm x\n", none},
      {"XDG_PICTURES_DIR = \"/tmp/p\"\n", none},
      {"export XDG_PICTURES_DIR=\"/tmp/p\"\n", none},
      {"#XDG_PICTURES_DIR=\"/tmp/p\"\n", none},
      {"XDG_PICTURES_DIRX=\"/tmp/p\"\n", none},
      {"XDG_MUSIC_DIR=\"/tmp/p\"\n", none},
      {"", none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(picturesDirInUserDirs(c.text, "/home/u"), c.folder) << c.text;
  }
  // A NUL byte in the value, and no home to put in for $HOME.
  EXPECT_EQ(picturesDirInUserDirs(std::string("XDG_PICTURES_DIR=\"/a\0b\"\n", 22), "/home/u"),
            none);
  EXPECT_EQ(picturesDirInUserDirs("XDG_PICTURES_DIR=\"$HOME/p\"\n", ""), none);
  EXPECT_EQ(picturesDirInUserDirs(
                std::string("XDG_PICTURES_DIR=\"/") + std::string(5000, 'a') + "\"", "/home/u"),
            none);
}

TEST(PicturesFolder, TheVariableThenTheFileThenPicturesMadeWhenMissing) {
  Environment keep({"HOME", "XDG_CONFIG_HOME", "XDG_PICTURES_DIR"});
  TempDir home;
  const std::string h = home.path().string();
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_PICTURES_DIR");
  // Without a home, or where ~/Pictures cannot be made, there is none: never the current
  // folder.
  unsetenv("HOME");
  EXPECT_EQ(picturesFolder(), std::nullopt);
  setenv("HOME", (h + "/missing").c_str(), 1);
  EXPECT_EQ(picturesFolder(), std::nullopt);
  setenv("HOME", h.c_str(), 1);
  EXPECT_EQ(picturesFolder(), h + "/Pictures");
  EXPECT_TRUE(std::filesystem::is_directory(h + "/Pictures")) << "~/Pictures was not made";
  EXPECT_EQ(picturesFolder(), h + "/Pictures");

  // The file in ~/.config, naming a folder that is not there, then one that is.
  std::filesystem::create_directories(h + "/.config");
  std::ofstream(h + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(picturesFolder(), h + "/Pictures");
  std::filesystem::create_directories(h + "/Bilder");
  EXPECT_EQ(picturesFolder(), h + "/Bilder");

  // XDG_CONFIG_HOME moves the file; a relative one is not taken.
  std::filesystem::create_directories(h + "/conf");
  std::filesystem::create_directories(h + "/Fotos");
  std::ofstream(h + "/conf/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << h << "/Fotos\"\n";
  setenv("XDG_CONFIG_HOME", (h + "/conf").c_str(), 1);
  EXPECT_EQ(picturesFolder(), h + "/Fotos");
  setenv("XDG_CONFIG_HOME", "conf", 1);
  EXPECT_EQ(picturesFolder(), h + "/Bilder");

  // The variable comes first, when it names a folder.
  setenv("XDG_PICTURES_DIR", (h + "/missing").c_str(), 1);
  EXPECT_EQ(picturesFolder(), h + "/Bilder");
  setenv("XDG_PICTURES_DIR", (h + "/Fotos").c_str(), 1);
  EXPECT_EQ(picturesFolder(), h + "/Fotos");
  unsetenv("XDG_PICTURES_DIR");

  // A FIFO in the file's place is not waited for, and a file beyond 64 KiB is read only as far
  // as that: a line past it is not taken.
  std::filesystem::remove(h + "/.config/user-dirs.dirs");
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_EQ(mkfifo((h + "/.config/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(picturesFolder(), h + "/Pictures");
  std::filesystem::remove(h + "/.config/user-dirs.dirs");
  std::ofstream(h + "/.config/user-dirs.dirs")
      << std::string(64 * 1024 - 10, '#') << "\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(picturesFolder(), h + "/Pictures");
}

}  // namespace
