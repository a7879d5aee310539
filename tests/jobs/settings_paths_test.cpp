/*
 * Tests how the settings folder and the default output folder are found on an XDG desktop.
 * SettingsFolderFor, DefaultOutputFolderFor and UserDirFromText take every input as an argument.
 * SettingsFolder, HomeFolder, DefaultOutputFolder and QueryXdgUserDir read HOME, XDG_CONFIG_HOME
 * and PATH, so their tests set those variables through CScopedEnv. In each case here, an output
 * folder comes back with one trailing slash, and a music folder is used only if it is absolute and
 * exists; otherwise the home folder is used.
 */
#include "app/jobs/settings_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// A null, empty or relative config home falls back to home/.config, and "Sundrel" is appended in
// every case.
TEST(SettingsPaths, SettingsFolderFollowsXdgConfigHome) {
  EXPECT_EQ(SettingsFolderFor("/x/conf", "/home/u"), fs::path("/x/conf/Sundrel"));
  EXPECT_EQ(SettingsFolderFor(nullptr, "/home/u"), fs::path("/home/u/.config/Sundrel"));
  EXPECT_EQ(SettingsFolderFor("", "/home/u"), fs::path("/home/u/.config/Sundrel"));
  // A relative $XDG_CONFIG_HOME is ignored, as the base-directory convention says.
  EXPECT_EQ(SettingsFolderFor("rel/conf", "/home/u"), fs::path("/home/u/.config/Sundrel"));
}

// The music folder must be absolute and must exist; failing either test gives the home folder.
TEST(SettingsPaths, DefaultOutputFolderFallsBackFromMusicToHome) {
  test::TempDir temp;
  const fs::path home = temp / "home";
  const fs::path tunes = temp / "tunes";
  fs::create_directories(home);
  fs::create_directories(tunes);
  // The expected answers end in exactly one slash.
  const std::string homeSlash = home.string() + "/";

  EXPECT_EQ(DefaultOutputFolderFor(std::nullopt, home), homeSlash);
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string(), home), tunes.string() + "/");
  // A value that already ends in a slash does not get a second one.
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string() + "/", home), tunes.string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor((temp / "missing").string(), home), homeSlash);
  EXPECT_EQ(DefaultOutputFolderFor("relative/music", home), homeSlash);
  EXPECT_FALSE(fs::exists(home / "Music"));  // never created

  // From here ~/Music exists, which changes the answer when no other music folder is given.
  fs::create_directories(home / "Music");
  // The tool answers the home folder itself when no music folder is configured.
  EXPECT_EQ(DefaultOutputFolderFor(home.string(), home), (home / "Music").string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor(std::nullopt, home), (home / "Music").string() + "/");
  // A configured folder that exists still wins over ~/Music.
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string(), home), tunes.string() + "/");
}

// Each case feeds file text and expects the value of the last valid XDG_MUSIC_DIR line. The value
// must be double-quoted, a leading $HOME is replaced by the home folder, backslash escapes are
// undone, and the result must be absolute.
TEST(SettingsPaths, UserDirsFileLinesAsXdgUserDirsReadsThem) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"no file text", "", std::nullopt},
      {"under the home folder", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u/Music"},
      {"absolute", "XDG_MUSIC_DIR=\"/srv/audio\"", "/srv/audio"},
      {"the home folder itself", "XDG_MUSIC_DIR=\"$HOME\"\n", "/home/u"},
      {"the home folder with a slash", "XDG_MUSIC_DIR=\"$HOME/\"\n", "/home/u/"},
      {"blanks around the equals sign", " \tXDG_MUSIC_DIR \t= \t\"$HOME/My Music\"\n",
       "/home/u/My Music"},
      {"backslash escapes", "XDG_MUSIC_DIR=\"$HOME/a \\\"b\\\" \\\\ c\"\n", "/home/u/a \"b\" \\ c"},
      {"no closing quote: to the end of the line", "XDG_MUSIC_DIR=\"/srv/open\nnext", "/srv/open"},
      {"the last line counts",
       "XDG_MUSIC_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/desk\"\nXDG_MUSIC_DIR=\"/second\"\n",
       "/second"},
      {"a later line that is ignored leaves the earlier one",
       "XDG_MUSIC_DIR=\"/kept\"\nXDG_MUSIC_DIR=\"relative\"\n", "/kept"},
      {"relative paths are ignored", "XDG_MUSIC_DIR=\"Music\"\n", std::nullopt},
      {"unquoted values are ignored", "XDG_MUSIC_DIR=$HOME/Music\n", std::nullopt},
      {"single quotes are ignored", "XDG_MUSIC_DIR='/srv/audio'\n", std::nullopt},
      {"other variables than $HOME are ignored", "XDG_MUSIC_DIR=\"$HOMEDIR/x\"\n", std::nullopt},
      {"comments", "# XDG_MUSIC_DIR=\"/srv/audio\"\n", std::nullopt},
      {"a longer name", "XDG_MUSICAL_DIR=\"/srv/audio\"\nXDG_MUSIC_DIRS=\"/x\"\n", std::nullopt},
      {"another folder", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
  };
  // "/home/u" is passed as the home folder; no file system is involved.
  for (const Case& c : cases)
    EXPECT_EQ(UserDirFromText(c.text, "MUSIC", "/home/u"), c.folder) << c.what;
}

// Sets an environment variable for the scope of a test and restores it after.
class CScopedEnv {
 public:
  // The old value is kept in an optional, so an unset variable can be restored as unset rather
  // than as empty.
  CScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  // Restores the value saved by the constructor, or removes the variable if it was unset before.
  ~CScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is stored, so the name must outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsPaths, ResolvesFromTheEnvironmentAndTheUserDirsTool) {
  test::TempDir temp;
  const fs::path home = temp / "home";
  const fs::path config = temp / "xdg";
  fs::create_directories(home);
  fs::create_directories(config);
  CScopedEnv homeEnv("HOME", home.string());
  CScopedEnv configEnv("XDG_CONFIG_HOME", config.string());

  EXPECT_EQ(SettingsFolder(), config / "Sundrel");
  EXPECT_EQ(HomeFolder(), home);
  {
    // The inner scope restores the absolute XDG_CONFIG_HOME when it closes, so the later queries
    // see the temporary folder again.
    CScopedEnv relative("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(SettingsFolder(), home / ".config" / "Sundrel");
  }

  // A nonzero result is taken to mean the tool is missing, and the remaining checks are skipped.
  if (test::RunProgram({"xdg-user-dir", "MUSIC"}) != 0) {
    GTEST_SKIP() << "xdg-user-dir is not installed";
  }
  // No user-dirs.dirs: the tool answers the home folder, and no ~/Music exists.
  EXPECT_EQ(DefaultOutputFolder(), home.string() + "/");
  EXPECT_FALSE(fs::exists(home / "Music"));

  fs::create_directories(home / "Sound Files");
  // The temporary stream is flushed and closed at the end of this statement, before the query
  // reads the file.
  std::ofstream(config / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Sound Files\"\n";
  // QueryXdgUserDir answers without a trailing slash; DefaultOutputFolder adds one.
  EXPECT_EQ(QueryXdgUserDir("MUSIC"), (home / "Sound Files").string());
  EXPECT_EQ(DefaultOutputFolder(), (home / "Sound Files").string() + "/");
}

// The same answers as the tool, without it: the file under the settings folder's parent,
// the tool's defaults without one.
TEST(SettingsPaths, UserDirsWithoutStartingTheTool) {
  test::TempDir temp;
  const fs::path home = temp / "home";
  fs::create_directories(home / ".config");
  CScopedEnv homeEnv("HOME", home.string());
  // An empty XDG_CONFIG_HOME falls back to ~/.config, where user-dirs.dirs is then looked for.
  CScopedEnv configEnv("XDG_CONFIG_HOME", "");
  // PATH names a folder that does not exist, so no tool can be started and the answers must come
  // from reading the file directly.
  CScopedEnv path("PATH", (temp / "no-tools").string());
  // With no file, MUSIC answers the home folder itself, while DESKTOP answers ~/Desktop.
  EXPECT_EQ(QueryXdgUserDir("MUSIC"), home.string());
  EXPECT_EQ(QueryXdgUserDir("DESKTOP"), (home / "Desktop").string());

  std::ofstream(home / ".config" / "user-dirs.dirs")
      << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  EXPECT_EQ(QueryXdgUserDir("MUSIC"), (home / "Musik").string());
  EXPECT_EQ(QueryXdgUserDir("DESKTOP"), (home / "Schreibtisch").string());
  // A name absent from the file answers the home folder.
  EXPECT_EQ(QueryXdgUserDir("VIDEOS"), home.string());
}

}  // namespace
}  // namespace sundrel
