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

TEST(SettingsPaths, SettingsFolderFollowsXdgConfigHome) {
  EXPECT_EQ(SettingsFolderFor("/x/conf", "/home/u"), fs::path("/x/conf/Sundrel"));
  EXPECT_EQ(SettingsFolderFor(nullptr, "/home/u"), fs::path("/home/u/.config/Sundrel"));
  EXPECT_EQ(SettingsFolderFor("", "/home/u"), fs::path("/home/u/.config/Sundrel"));
  // A relative $XDG_CONFIG_HOME is ignored, as the base-directory convention says.
  EXPECT_EQ(SettingsFolderFor("rel/conf", "/home/u"), fs::path("/home/u/.config/Sundrel"));
}

TEST(SettingsPaths, DefaultOutputFolderFallsBackFromMusicToHome) {
  test::TempDir temp;
  const fs::path home = temp / "home";
  const fs::path tunes = temp / "tunes";
  fs::create_directories(home);
  fs::create_directories(tunes);
  const std::string homeSlash = home.string() + "/";

  EXPECT_EQ(DefaultOutputFolderFor(std::nullopt, home), homeSlash);
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string(), home), tunes.string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string() + "/", home), tunes.string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor((temp / "missing").string(), home), homeSlash);
  EXPECT_EQ(DefaultOutputFolderFor("relative/music", home), homeSlash);
  EXPECT_FALSE(fs::exists(home / "Music"));  // never created

  fs::create_directories(home / "Music");
  // The tool answers the home folder itself when no music folder is configured.
  EXPECT_EQ(DefaultOutputFolderFor(home.string(), home), (home / "Music").string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor(std::nullopt, home), (home / "Music").string() + "/");
  EXPECT_EQ(DefaultOutputFolderFor(tunes.string(), home), tunes.string() + "/");
}

// Sets an environment variable for the scope of a test and restores it after.
class CScopedEnv {
 public:
  CScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name))
      old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~CScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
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
    CScopedEnv relative("XDG_CONFIG_HOME", "not/absolute");
    EXPECT_EQ(SettingsFolder(), home / ".config" / "Sundrel");
  }

  if (test::RunProgram({"xdg-user-dir", "MUSIC"}) != 0) {
    GTEST_SKIP() << "xdg-user-dir is not installed";
  }
  // No user-dirs.dirs: the tool answers the home folder, and no ~/Music exists.
  EXPECT_EQ(DefaultOutputFolder(), home.string() + "/");
  EXPECT_FALSE(fs::exists(home / "Music"));

  fs::create_directories(home / "Sound Files");
  std::ofstream(config / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/Sound Files\"\n";
  EXPECT_EQ(QueryXdgUserDir("MUSIC"), (home / "Sound Files").string());
  EXPECT_EQ(DefaultOutputFolder(), (home / "Sound Files").string() + "/");
}

}  // namespace
}  // namespace sundrel
