#include "app/jobs/settings_paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace sundrel {

namespace {

// Longest answer kept from the tool; the rest is read and dropped so that it never blocks.
constexpr std::size_t kMaxToolOutput = 65536;

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return "/";
}

std::filesystem::path SettingsFolderFor(const char* xdgConfigHome,
                                        const std::filesystem::path& home) {
  // The base-directory convention ignores a relative $XDG_CONFIG_HOME.
  if (xdgConfigHome != nullptr && *xdgConfigHome == '/') {
    return std::filesystem::path(xdgConfigHome) / "Sundrel";
  }
  return home / ".config" / "Sundrel";
}

std::filesystem::path SettingsFolder() {
  return SettingsFolderFor(std::getenv("XDG_CONFIG_HOME"), HomeFolder());
}

std::string DefaultOutputFolderFor(const std::optional<std::string>& musicFolder,
                                   const std::filesystem::path& home) {
  if (musicFolder && !musicFolder->empty() && musicFolder->front() == '/' &&
      IsFolder(*musicFolder)) {
    std::error_code ec;
    if (!std::filesystem::equivalent(*musicFolder, home, ec)) {
      return WithTrailingSlash(*musicFolder);
    }
  }
  if (IsFolder(home / "Music"))
    return WithTrailingSlash((home / "Music").string());
  return WithTrailingSlash(home.string());
}

std::string DefaultOutputFolder() {
  return DefaultOutputFolderFor(QueryXdgUserDir("MUSIC"), HomeFolder());
}

std::optional<std::string> QueryXdgUserDir(const std::string& name) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "xdg-user-dir";
  std::string argument = name;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return std::nullopt;
  }

  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    const std::size_t keep =
        std::min(static_cast<std::size_t>(got), kMaxToolOutput - output.size());
    output.append(buffer, keep);
  }
  ::close(pipeEnds[0]);

  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    return std::nullopt;

  output = output.substr(0, output.find('\n'));
  if (output.empty())
    return std::nullopt;
  return output;
}

}  // namespace sundrel
