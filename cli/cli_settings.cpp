#include "cli/cli_settings.h"

#include <algorithm>

#include "app/jobs/pattern_list.h"
#include "app/jobs/settings_keys.h"
#include "app/jobs/settings_paths.h"
#include "cli/cli_options.h"
#include "cli/key_suggestions.h"

namespace sundrel::cli {

CCliSettings::CCliSettings(const CliOptions& options, IPromptsPort& prompts) {
  const std::filesystem::path folder =
      options.configDir ? std::filesystem::path(*options.configDir) : SettingsFolder();
  store_ =
      std::make_unique<CSettingsStore>(folder, DefaultOutputFolder(), BuiltInPatterns(), prompts);
  // A missing "Config.ini" gives the table defaults: the first-run choices of the window
  // (a countdown before power actions, an empty joined-file name for the dialog to fill)
  // have no meaning here.
  settings_ = store_->Defaults();
  if (options.noConfig) {
    ResetPatternList(patterns_, settings_.cutPattern);
    return;
  }
  store_->LoadSettings(settings_);
  if (!store_->LoadPatternList(patterns_))
    ResetPatternList(patterns_, settings_.cutPattern);
}

std::optional<std::string> CCliSettings::Apply(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  for (const auto& [key, value] : pairs) {
    if (FindSettingKey(key) == nullptr)
      return UnknownSettingMessage(key);
    if (std::optional<std::string> error = SetSettingFromText(settings_, key, value))
      return error;
  }
  return std::nullopt;
}

bool CCliSettings::SelectPattern(const std::string& pattern) {
  const auto found = std::find(patterns_.begin(), patterns_.end(), pattern);
  if (found != patterns_.end()) {
    settings_.cutPattern = static_cast<std::int16_t>(found - patterns_.begin());
    return true;
  }
  if (!AddPattern(patterns_, settings_.cutPattern, pattern))
    return false;
  patternsChanged_ = true;
  return true;
}

bool CCliSettings::Save() {
  bool saved = store_->SaveSettings(settings_);
  if (patternsChanged_)
    saved = store_->SavePatternList(patterns_) && saved;
  return saved;
}

bool CCliSettings::Reset() {
  return store_->ResetAllOptions(settings_, patterns_);
}

}  // namespace sundrel::cli
