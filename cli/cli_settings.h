// The settings a command runs with: "Config.ini" and "Cutter Pattern.ini" from the settings
// folder (or the table defaults and the built-in patterns with --no-config), then the
// command line's KEY=VALUE pairs, each validated and limited as the settings panels do.
// Nothing is written unless asked (--save, settings --set, settings --reset).
//
// Where outputs go is the one thing the command line decides differently: a folder nobody
// chose is no place for them. While neither "CutDesDir" nor "CutSameAsSrc" was chosen (in
// "Config.ini" or on the command line), cuts go beside their sources; while "JoiDesDir" was
// not, joins go into the current folder. Those keys are written only once chosen, so that
// saving other settings does not turn a folder the program picked into a choice.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"
#include "app/jobs/settings_store.h"

namespace sundrel::cli {

struct CliOptions;

class CCliSettings {
 public:
  // Reads the settings for `options` (--config-dir, --no-config); failures to read show on
  // `prompts` and leave the defaults.
  CCliSettings(const CliOptions& options, IPromptsPort& prompts);

  // Applies KEY=VALUE pairs in order. Returns the first usage error (an unknown key naming the
  // close ones, or a value that is no number for a number key); the record is then as the
  // pairs before it left it.
  std::optional<std::string> Apply(const std::vector<std::pair<std::string, std::string>>& pairs);

  // Makes `pattern` the selected output pattern: selects it when the list holds it, else
  // adds it for this run (and to the saved list with Save). False when the list is full.
  bool SelectPattern(const std::string& pattern);

  // Writes "Config.ini" (and "Cutter Pattern.ini" when the list changed). False on failure,
  // shown on the prompts port.
  bool Save();

  // The Misc panel's Reset: deletes both files; every key back to its default.
  bool Reset();

  // The values in effect, the command line's own defaults included.
  CSettings& settings() { return settings_; }
  const std::vector<std::string>& patterns() const { return patterns_; }
  const CSettingsStore& store() const { return *store_; }

 private:
  std::unique_ptr<CSettingsStore> store_;
  CSettings settings_;
  std::vector<std::string> patterns_;
  bool patternsChanged_ = false;
  // Of the output folder keys, those nobody chose: they hold the command line's defaults,
  // and Save leaves them out.
  std::vector<std::string> unchosen_;

  bool Unchosen(const char* key) const;
  // Puts the command line's defaults into the keys nobody chose.
  void ApplyOutputDefaults();
};

}  // namespace sundrel::cli
