// settings: print, change (and save) or reset the values of "Config.ini".
#include <algorithm>
#include <string>
#include <vector>

#include "app/jobs/settings_keys.h"
#include "cli/cli_prompts.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/key_suggestions.h"

namespace sundrel::cli {

namespace {

// Every key as "Config.ini" holds it, under its section's header: each section once, in
// the order the table first names it (the table comes back to "OUTPUT" for its folders).
std::string Listing(const CSettings& settings) {
  // Collects each section once, in the order the table first names it, even when the table returns
  // to a section later.
  std::vector<std::string> sections;
  for (const SettingKey& key : SettingKeys()) {
    if (std::find(sections.begin(), sections.end(), key.section) == sections.end())
      sections.push_back(key.section);
  }
  std::string out;
  for (const std::string& section : sections) {
    // Sections are separated by a blank line, with none before the first header.
    out += (out.empty() ? "[" : "\n[") + section + "]\n";
    // The whole table is scanned again for each section, so keys that come back to a section later
    // still print under its single header.
    for (const SettingKey& key : SettingKeys()) {
      if (key.section == section)
        out += key.name + "=" + GetSettingText(settings, key) + "\n";
    }
  }
  return out;
}

int Usage(const CommandContext& context, const std::string& message) {
  context.err << "sundrel-cli: " << message
              << "\nTry 'sundrel-cli settings --help' for more information.\n"
              << std::flush;
  return kExitUsage;
}

}  // namespace

int RunSettings(const CommandContext& context) {
  const CliOptions& options = context.options;
  CCliPrompts prompts(context.err);
  CCliSettings settings(options, prompts);

  // --reset is handled first and ends the command; no other option given with it is applied.
  if (options.reset) {
    // The command is the user's answer to "Reset ALL Options, Are You Sure?".
    prompts.SetAnswers({true, std::nullopt});
    if (!settings.Reset())
      return kExitFailure;
    if (!options.quiet)
      context.err << "sundrel-cli: settings in " << settings.store().Folder().string()
                  << " reset to their defaults\n";
    return kExitOk;
  }

  // Every --get key is checked before anything is applied or saved, so an unknown key leaves
  // "Config.ini" untouched.
  for (const std::string& key : options.getKeys) {
    if (FindSettingKey(key) == nullptr)
      return Usage(context, UnknownSettingMessage(key));
  }
  if (!options.settings.empty()) {
    if (std::optional<std::string> error = settings.Apply(options.settings))
      return Usage(context, *error);
    // Changes are saved at once; a failed save ends with status 1 and prints no values.
    if (!settings.Save())
      return kExitFailure;
    if (!options.quiet)
      context.err << "sundrel-cli: saved " << settings.store().ConfigPath().string() << '\n';
  }
  for (const std::string& name : options.getKeys)
    context.out << GetSettingText(settings.settings(), *FindSettingKey(name)) << '\n';
  // With neither --get nor a change, the full listing prints; --list adds it alongside them.
  if (options.list || (options.getKeys.empty() && options.settings.empty()))
    context.out << Listing(settings.settings());
  context.out << std::flush;
  return kExitOk;
}

int RunCommand(const CommandContext& context) {
  switch (context.options.command) {
    case Command::kInfo:
      return RunInfo(context);
    case Command::kCut:
      return RunCut(context);
    case Command::kCutSection:
      return RunCutSection(context);
    case Command::kJoin:
      return RunJoin(context);
    case Command::kJoinGroups:
      return RunJoinGroups(context);
    case Command::kResume:
      return RunResume(context);
    case Command::kSettings:
      return RunSettings(context);
    case Command::kNone:
      break;
  }
  // kNone, and any value the switch does not name, ends as a usage error.
  return kExitUsage;
}

}  // namespace sundrel::cli
