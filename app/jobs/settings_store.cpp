/*
 * Loads and saves the settings record and the pattern list, reading through ReadSmallFile with a
 * size cap and reporting each failure through the prompts port. A missing Config.ini leads to
 * first-run defaults, and a failed read leaves the record as it was. Saving parses the current
 * file again and lays the record over it, so lines this program does not know survive. WriteFile
 * then makes the folder and replaces the file in one step. Defaults and FirstRunDefaults both
 * build on defaultOutputFolder_.
 */
#include "app/jobs/settings_store.h"

#include <system_error>

#include "app/jobs/ini_file.h"
#include "app/jobs/pattern_file.h"
#include "app/jobs/settings_file_io.h"
#include "app/jobs/settings_keys.h"

namespace sundrel {

namespace {

// Texts shown through the prompts port when reading or writing a settings file fails.
constexpr const char* kLoadFailed = "An Error Occurred while loading settings!";
constexpr const char* kSaveFailed = "An error occurred while saving settings!";

}  // namespace

CSettingsStore::CSettingsStore(std::filesystem::path folder, std::string defaultOutputFolder,
                               std::vector<std::string> builtInPatterns, IPromptsPort& prompts)
    : folder_(std::move(folder)),
      defaultOutputFolder_(std::move(defaultOutputFolder)),
      builtInPatterns_(std::move(builtInPatterns)),
      prompts_(prompts) {}

// Starts from CSettings' own member defaults and fills in only the two output folders, which
// depend on this machine.
CSettings CSettingsStore::Defaults() const {
  CSettings settings;
  settings.cutOutputFolder = defaultOutputFolder_;
  settings.joinOutputFolder = defaultOutputFolder_;
  return settings;
}

CSettings CSettingsStore::FirstRunDefaults() const {
  CSettings settings = Defaults();
  settings.countdownBeforeAction = true;
  settings.joinDefaultName.clear();
  settings.lastFolder.clear();
  return settings;
}

// Parses even when the file is missing; the outcome then tells Start to use the first-run record
// instead.
CSettingsStore::LoadOutcome CSettingsStore::LoadFromFile(CSettings& settings) {
  std::string bytes;
  std::string error;
  const ReadResult result = ReadSmallFile(ConfigPath(), kMaxSettingsFileBytes, bytes, error);
  if (result == ReadResult::kFailed) {
    prompts_.ShowMessage(kLoadFailed, MessageIcon::kError);
    return LoadOutcome::kFailed;
  }
  ReadSettingsFromIni(CIniFile::Parse(bytes), settings, Defaults());
  return result == ReadResult::kMissing ? LoadOutcome::kMissing : LoadOutcome::kLoaded;
}

void CSettingsStore::Start(CSettings& settings, std::vector<std::string>& patterns) {
  // Set before loading, so that if the read fails and the record is left alone, the output folders
  // still hold this machine's default.
  settings.cutOutputFolder = defaultOutputFolder_;
  settings.joinOutputFolder = defaultOutputFolder_;
  // Only a missing file gives first-run defaults; a failed read keeps the record as it is after
  // the message.
  if (LoadFromFile(settings) == LoadOutcome::kMissing)
    settings = FirstRunDefaults();
  // LoadPatternList has already put the built-ins in place on false; the reset also sets
  // cutPattern to 0.
  if (!LoadPatternList(patterns))
    ResetPatternList(settings, patterns);
}

bool CSettingsStore::LoadSettings(CSettings& settings) {
  return LoadFromFile(settings) != LoadOutcome::kFailed;
}

bool CSettingsStore::EnsureFolder() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // The is_directory check also rejects a path that exists but is not a folder.
  if (ec || !std::filesystem::is_directory(folder_, ec)) {
    prompts_.ShowMessage("Fail to create folder " + folder_.string() + " !!", MessageIcon::kError);
    return false;
  }
  return true;
}

bool CSettingsStore::WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (!EnsureFolder())
    return false;
  std::string error;
  if (!ReplaceFileAtomically(path, bytes, error)) {
    prompts_.ShowMessage(kSaveFailed, MessageIcon::kError);
    return false;
  }
  return true;
}

std::vector<std::string> CSettingsStore::KeysInConfig() const {
  std::string bytes;
  std::string error;
  std::vector<std::string> keys;
  // An empty list comes back for a missing, oversized or unreadable file. Keys are reported in the
  // order of the SettingKeys() table.
  if (ReadSmallFile(ConfigPath(), kMaxSettingsFileBytes, bytes, error) != ReadResult::kRead)
    return keys;
  const CIniFile ini = CIniFile::Parse(bytes);
  for (const SettingKey& key : SettingKeys()) {
    if (ini.Get(key.section, key.name))
      keys.push_back(key.name);
  }
  return keys;
}

bool CSettingsStore::SaveSettings(const CSettings& settings,
                                  const std::vector<std::string>& leaveOut) {
  // Start from the file as it is, so that lines this program does not write survive.
  std::string bytes;
  std::string error;
  CIniFile ini;
  // When the file is missing or cannot be read, saving starts from an empty ini, so only this
  // program's keys are written.
  if (ReadSmallFile(ConfigPath(), kMaxSettingsFileBytes, bytes, error) == ReadResult::kRead) {
    ini = CIniFile::Parse(bytes);
  }
  WriteSettingsToIni(settings, ini, leaveOut);
  return WriteFile(ConfigPath(), ini.Serialize());
}

bool CSettingsStore::LoadPatternList(std::vector<std::string>& patterns) {
  std::string bytes;
  std::string error;
  if (ReadSmallFile(PatternPath(), kMaxSettingsFileBytes, bytes, error) == ReadResult::kRead) {
    std::optional<std::vector<std::string>> list = ParsePatternList(bytes);
    // A file that parses to no patterns falls back to the built-ins, just as a malformed one does.
    if (list && !list->empty()) {
      patterns = std::move(*list);
      return true;
    }
  }
  patterns = builtInPatterns_;
  return false;
}

bool CSettingsStore::SavePatternList(const std::vector<std::string>& patterns) {
  return WriteFile(PatternPath(), SerializePatternList(patterns));
}

void CSettingsStore::ResetPatternList(CSettings& settings,
                                      std::vector<std::string>& patterns) const {
  patterns = builtInPatterns_;
  settings.cutPattern = 0;
}

bool CSettingsStore::ResetAllOptions(CSettings& settings, std::vector<std::string>& patterns) {
  // On No, nothing changes: both files and the record stay as they are.
  if (!prompts_.AskYesNo("Reset ALL Options, Are You Sure?", "Sundrel", MessageIcon::kWarning)) {
    return false;
  }
  std::error_code ec;
  // Errors are collected in ec and ignored, so a file that is already gone is fine.
  std::filesystem::remove(ConfigPath(), ec);
  std::filesystem::remove(PatternPath(), ec);
  // With the file gone every key takes its default; set them directly, so that a file that
  // could not be deleted does not bring the old values back.
  settings = Defaults();
  ResetPatternList(settings, patterns);
  return true;
}

}  // namespace sundrel
