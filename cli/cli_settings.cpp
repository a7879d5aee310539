/*
 * Builds the settings record a command runs with from the settings store, and tracks which output
 * folder keys were actually chosen. The constructor starts from the table defaults, then either
 * uses the built-in patterns (--no-config) or loads "Config.ini" and the pattern list, removing
 * each key found in the file from unchosen_. Apply then validates each KEY=VALUE pair and marks
 * its key as chosen. After every such change ApplyOutputDefaults recomputes the command line's
 * folder defaults, and Save passes unchosen_ to the store so those keys are not written.
 */
#include "cli/cli_settings.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/jobs/pattern_list.h"
#include "app/jobs/settings_keys.h"
#include "app/jobs/settings_paths.h"
#include "cli/cli_options.h"
#include "cli/key_suggestions.h"

namespace sundrel::cli {

namespace {

constexpr const char* kCutFolderKey = "CutDesDir";
constexpr const char* kCutBesideSourceKey = "CutSameAsSrc";
constexpr const char* kJoinFolderKey = "JoiDesDir";

std::string CurrentFolder() {
  std::error_code error;
  std::string folder = std::filesystem::current_path(error).string();
  // The trailing "/" lets a file name be appended to the folder by plain concatenation.
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

}  // namespace

CCliSettings::CCliSettings(const CliOptions& options, IPromptsPort& prompts) {
  const std::filesystem::path folder =
      options.configDir ? std::filesystem::path(*options.configDir) : SettingsFolder();
  store_ =
      std::make_unique<CSettingsStore>(folder, DefaultOutputFolder(), BuiltInPatterns(), prompts);
  // A missing "Config.ini" gives the table defaults: the first-run choices of the window
  // (a countdown before power actions, an empty joined-file name for the dialog to fill)
  // have no meaning here.
  settings_ = store_->Defaults();
  // All three output keys start unchosen; reading the file below removes those it holds.
  unchosen_ = {kCutFolderKey, kCutBesideSourceKey, kJoinFolderKey};
  if (options.noConfig) {
    ResetPatternList(patterns_, settings_.cutPattern);
    ApplyOutputDefaults();
    return;
  }
  store_->LoadSettings(settings_);
  for (const std::string& key : store_->KeysInConfig())
    std::erase(unchosen_, key);
  // A pattern list that cannot be loaded falls back to the built-in one, as with --no-config.
  if (!store_->LoadPatternList(patterns_))
    ResetPatternList(patterns_, settings_.cutPattern);
  ApplyOutputDefaults();
}

bool CCliSettings::Unchosen(const char* key) const {
  return std::find(unchosen_.begin(), unchosen_.end(), key) != unchosen_.end();
}

void CCliSettings::ApplyOutputDefaults() {
  // A folder given alone is where the cuts go.
  if (Unchosen(kCutBesideSourceKey))
    settings_.cutBesideSource = Unchosen(kCutFolderKey) ? 1 : 0;
  if (Unchosen(kJoinFolderKey))
    settings_.joinOutputFolder = CurrentFolder();
}

std::optional<std::string> CCliSettings::Apply(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [key, value] : pairs) {
    const SettingKey* found = FindSettingKey(key);
    if (found == nullptr)
      return UnknownSettingMessage(key);
    if (std::optional<std::string> error = SetSettingFromText(settings_, key, value))
      return error;
    // The table's own key name is erased, not the text as typed, so the entry in unchosen_ matches
    // even if the typed key differs.
    std::erase(unchosen_, found->name);
    // Recomputed after each pair, so a later CutDesDir turns cutBesideSource to 0 unless
    // CutSameAsSrc was set too.
    ApplyOutputDefaults();
  }
  return std::nullopt;
}

bool CCliSettings::SelectPattern(const std::string& pattern) {
  const auto found = std::find(patterns_.begin(), patterns_.end(), pattern);
  if (found != patterns_.end()) {
    // The selection is the pattern's index in the list.
    settings_.cutPattern = static_cast<std::int16_t>(found - patterns_.begin());
    return true;
  }
  if (!AddPattern(patterns_, settings_.cutPattern, pattern))
    return false;
  patternsChanged_ = true;
  return true;
}

bool CCliSettings::Save() {
  bool saved = store_->SaveSettings(settings_, unchosen_);
  if (patternsChanged_)
    saved = store_->SavePatternList(patterns_) && saved;
  return saved;
}

bool CCliSettings::Reset() {
  return store_->ResetAllOptions(settings_, patterns_);
}

}  // namespace sundrel::cli
