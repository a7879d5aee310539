// Running the built sundrel-cli as a black box in a sandbox: HOME and XDG_CONFIG_HOME point
// into a temporary folder, so no test ever reads or writes the real user's settings.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/fixtures.h"

namespace sundrel::test {

class CliSandbox {
 public:
  CliSandbox() {
    std::filesystem::create_directories(home());
    environment_ = EnvironmentWith({{"HOME", home().string()},
                                    {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                    {"XDG_STATE_HOME", (dir_ / "state").string()},
                                    {"LC_ALL", "C.UTF-8"}});
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
  std::filesystem::path home() const { return dir_ / "home"; }
  // The settings folder the program uses by default here.
  std::filesystem::path configFolder() const { return dir_ / "config" / "Sundrel"; }

  // Replaces or adds environment variables for later runs.
  void SetEnvironment(const std::map<std::string, std::string>& changes) {
    std::map<std::string, std::string> all = changes;
    all.emplace("HOME", home().string());
    all.emplace("XDG_CONFIG_HOME", (dir_ / "config").string());
    all.emplace("XDG_STATE_HOME", (dir_ / "state").string());
    all.emplace("LC_ALL", "C.UTF-8");
    environment_ = EnvironmentWith(all);
  }
  const std::vector<std::string>& environment() const { return environment_; }

  static std::vector<std::string> Argv(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SUNDREL_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  ProcessResult Run(const std::vector<std::string>& args) const {
    return RunProcess(Argv(args), environment_);
  }

 private:
  TempDir dir_;
  std::vector<std::string> environment_;
};

// A copy of a file under a new name in `folder` (tests never work on the cached fixture).
inline std::filesystem::path CopyInto(const std::filesystem::path& file,
                                      const std::filesystem::path& folder,
                                      const std::string& name) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(file, folder / name,
                             std::filesystem::copy_options::overwrite_existing);
  return folder / name;
}

// The lines of a text.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

// The tab-separated fields of a line.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace sundrel::test
