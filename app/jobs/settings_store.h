// The settings store: the settings record's file "Config.ini" and the pattern list's file
// "Cutter Pattern.ini" in the settings folder. Loaded once at start-up, saved once at orderly
// exit; nothing is written before that, so a run that only reads settings leaves no trace.
// Used from the user-interface thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

namespace sundrel {

inline constexpr const char* kConfigFileName = "Config.ini";
inline constexpr const char* kPatternFileName = "Cutter Pattern.ini";

// Settings files larger than this are not settings files; reading one counts as a failure.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 1 << 20;

class CSettingsStore {
 public:
  // `folder`: where both files live (see SettingsFolder()). `defaultOutputFolder`: the
  // default of "CutDesDir" and "JoiDesDir", ending with "/". `builtInPatterns`: the list that
  // replaces a missing, empty or malformed pattern file. `prompts` shows the failures.
  CSettingsStore(std::filesystem::path folder, std::string defaultOutputFolder,
                 std::vector<std::string> builtInPatterns, IPromptsPort& prompts);

  // Start-up: fills the record from "Config.ini", or with the first-run defaults when there
  // is none, and the pattern list from "Cutter Pattern.ini", or with the built-ins (then
  // "CutPattern" becomes 0). Creates no file or folder.
  void Start(CSettings& settings, std::vector<std::string>& patterns);

  // Reads every key from "Config.ini"; missing keys (or a missing file) take their defaults,
  // loaded values are brought into their limits. On a read failure shows "An Error Occurred
  // while loading settings!", leaves the record unchanged and returns false.
  bool LoadSettings(CSettings& settings);

  // Writes every key to "Config.ini", replacing the file in one step and keeping any other
  // line it held; creates the settings folder when missing. On failure shows "Fail to create
  // folder %s !!" or "An error occurred while saving settings!" and returns false.
  // Keys named in `leaveOut` are not written: a line the file has for one stays as it is.
  bool SaveSettings(const CSettings& settings, const std::vector<std::string>& leaveOut = {});

  // The names of the keys "Config.ini" holds (none when there is no such file or it cannot
  // be read), as the table spells them.
  std::vector<std::string> KeysInConfig() const;

  // The list in "Cutter Pattern.ini". Returns false, with the built-ins in `patterns`, when
  // the file is missing, unreadable, malformed or empty.
  bool LoadPatternList(std::vector<std::string>& patterns);

  // Writes the list to "Cutter Pattern.ini" in one step, creating the folder when missing.
  // On failure shows the same messages as SaveSettings and returns false.
  bool SavePatternList(const std::vector<std::string>& patterns);

  // The built-in patterns, with "CutPattern" 0.
  void ResetPatternList(CSettings& settings, std::vector<std::string>& patterns) const;

  // The Misc panel's "Reset": asks "Reset ALL Options, Are You Sure?"; on Yes deletes both
  // files and puts every key to its default ("Countdown" 0 and "JoiDefName" "Untitled"
  // included) and the pattern list to the built-ins. Returns true when it reset, so that the
  // caller re-initialises whatever shows the settings.
  bool ResetAllOptions(CSettings& settings, std::vector<std::string>& patterns);

  // What every key takes when "Config.ini" lacks it.
  CSettings Defaults() const;
  // The record of a first run (no "Config.ini"): the defaults, except "Countdown" 1 and
  // empty "JoiDefName" and "LastDir".
  CSettings FirstRunDefaults() const;

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path ConfigPath() const { return folder_ / kConfigFileName; }
  std::filesystem::path PatternPath() const { return folder_ / kPatternFileName; }

 private:
  enum class LoadOutcome { kLoaded, kMissing, kFailed };
  LoadOutcome LoadFromFile(CSettings& settings);
  bool EnsureFolder();
  bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

  std::filesystem::path folder_;
  std::string defaultOutputFolder_;
  std::vector<std::string> builtInPatterns_;
  IPromptsPort& prompts_;
};

}  // namespace sundrel
