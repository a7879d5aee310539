/*
 * Turns the command-line arguments of sundrel-cli into CliOptions and builds its help text from
 * the same tables. kOptions gives each option its names, its value, a bit mask of the commands
 * that take it, and its help line. CParser walks the arguments: it takes the first bare word as
 * the command, looks each option up in the table, rejects it unless the current command accepts
 * it, and hands it to Apply. Apply either fills a CliOptions field or turns the option into a
 * Config.ini key and value appended to settings. After the last argument, SettleMode reconciles
 * the cutting mode given with the modes implied by mode-specific options, and Run checks each
 * command's required PATHs and options.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string_view>

#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_columns.h"
#include "app/jobs/settings_keys.h"

namespace sundrel::cli {

namespace {

// There is one enumerator per kOptions row. kList and kResumeList share the long name "list" but
// belong to different commands.
enum class OptionId {
  kConfigDir,
  kNoConfig,
  kQuiet,
  kVersion,
  kHelp,
  kRecursive,
  kSet,
  kSave,
  kSort,
  kJson,
  kDryRun,
  kOutput,
  kPlaylist,
  kSection,
  kTrack,
  kGroupBy,
  kList,
  kGet,
  kReset,
  kMode,
  kLength,
  kCount,
  kSize,
  kStart,
  kEnd,
  kOutDir,
  kPattern,
  kIfExists,
  kJobs,
  kJoinMode,
  kSilence,
  kThresholdDb,
  kSilenceLength,
  kMinLength,
  kDeleteSilence,
  kGapless,
  kHelpPatterns,
  kResumeList,
  kDiscard,
  kLevels,
};

// "Mode" values.
constexpr int kCutByTimeMode = 0;
constexpr int kCutByCountMode = 1;
constexpr int kCutBySizeMode = 2;
constexpr int kCutByAmplitudeMode = 3;
constexpr int kCutBySectionMode = 4;

// Which commands take an option.
constexpr unsigned Bit(Command command) {
  // Each Command gets one bit, so every Command value must stay below 32 for the masks to work.
  return 1u << static_cast<unsigned>(command);
}
// The kNone bit marks global options. Accepts lets these through before the command word and after
// any command.
constexpr unsigned kGlobal = Bit(Command::kNone);
constexpr unsigned kCut = Bit(Command::kCut);
constexpr unsigned kCutJobs = kCut | Bit(Command::kCutSection);
constexpr unsigned kJoinJobs = Bit(Command::kJoin) | Bit(Command::kJoinGroups);
constexpr unsigned kJobs = kCutJobs | kJoinJobs;
// These are the commands that load PATHs into a file list: the four job commands plus info.
constexpr unsigned kLoading = kJobs | Bit(Command::kInfo);

// One row of the option table. A null valueName makes the option a flag, and a zero shortName
// means it has no short form.
struct OptionDef {
  OptionId id;
  const char* longName;   // without "--"
  char shortName;         // 0: none
  const char* valueName;  // nullptr: a flag
  unsigned commands;
  const char* help;
};

// Row order is the order of the help output and of lookup. For the shared long name "list",
// FindLong picks the row the current command accepts.
constexpr std::array kOptions = {
    OptionDef{OptionId::kConfigDir, "config-dir", 0, "DIR", kGlobal,
              "settings folder (default: $XDG_CONFIG_HOME/Sundrel)"},
    OptionDef{OptionId::kNoConfig, "no-config", 0, nullptr, kGlobal,
              "ignore Config.ini and Cutter Pattern.ini: table defaults and built-in patterns"},
    OptionDef{OptionId::kQuiet, "quiet", 'q', nullptr, kGlobal,
              "no progress display and no success lines; warnings and errors still on stderr"},
    OptionDef{OptionId::kVersion, "version", 0, nullptr, kGlobal, "print the version and exit"},
    OptionDef{OptionId::kHelp, "help", 'h', nullptr, kGlobal, "print this help and exit"},
    OptionDef{OptionId::kRecursive, "recursive", 'r', nullptr, kLoading,
              "a folder PATH adds its subfolders too"},
    OptionDef{OptionId::kSet, "set", 0, "KEY=VALUE",
              kJobs | Bit(Command::kInfo) | Bit(Command::kSettings),
              "set a Config.ini key (repeatable); for this run only unless --save"},
    OptionDef{OptionId::kSave, "save", 0, nullptr, kLoading,
              "write the effective settings back to Config.ini"},
    OptionDef{OptionId::kSort, "sort", 0, "COLUMN[:asc|:desc]", kLoading,
              "sort the list by a file list column first (repeatable)"},
    OptionDef{OptionId::kJson, "json", 0, nullptr, kLoading,
              "info: a JSON array of entries; jobs: one JSON object per event on stdout"},
    OptionDef{OptionId::kLevels, "levels", 0, nullptr, Bit(Command::kInfo),
              "for each file: the histogram of its block levels over Dur-long windows and "
              "the threshold DbAuto would choose (with --json, a JSON array)"},
    OptionDef{OptionId::kDryRun, "dry-run", 0, nullptr, kJobs,
              "print the planned tasks (source, start and length in interleaved samples, output); "
              "run and write nothing, not even with --save"},
    OptionDef{OptionId::kOutput, "output", 'o', "FILE|DIR/", Bit(Command::kJoin),
              "the joined file's path (overrides JoiDesDir, JoiDefName and JoiAskMe); a folder "
              "(one that exists, or a path ending in /) gets the file under JoiDefName"},
    OptionDef{OptionId::kPlaylist, "playlist", 0, "FILE", Bit(Command::kCut),
              "append the pieces to this M3U playlist (turns CutM3U on)"},
    OptionDef{OptionId::kSection, "section", 0, "START-END", Bit(Command::kCutSection),
              "a section to cut (repeatable): HH:MM:SS.mmm times or sample numbers like 441000s"},
    OptionDef{OptionId::kTrack, "track", 0, "N", Bit(Command::kCutSection),
              "the cue sheet track to cut when PATH is a cue sheet"},
    OptionDef{OptionId::kGroupBy, "group-by", 0, "KIND", Bit(Command::kJoinGroups),
              "path, type, artist, album-artist, album, artist+album, album-artist+album, "
              "genre, year, count, length or size"},
    OptionDef{OptionId::kList, "list", 0, nullptr, Bit(Command::kSettings),
              "print every key with its value (the default)"},
    OptionDef{OptionId::kGet, "get", 0, "KEY", Bit(Command::kSettings),
              "print one key's value (repeatable)"},
    OptionDef{OptionId::kResumeList, "list", 0, nullptr, Bit(Command::kResume),
              "print the interrupted jobs (when, what, how far) instead of resuming"},
    OptionDef{OptionId::kDiscard, "discard", 0, nullptr, Bit(Command::kResume),
              "forget the interrupted jobs and remove the temporary files they left"},
    OptionDef{OptionId::kReset, "reset", 0, nullptr, Bit(Command::kSettings),
              "delete Config.ini and Cutter Pattern.ini: every key back to its default"},
    OptionDef{OptionId::kMode, "mode", 0, "time|count|size|amplitude|section|track", kCut,
              "cutting mode (Mode 0-4); track: each file or cue track becomes one piece. "
              "Without it, an option of one mode selects that mode"},
    OptionDef{OptionId::kLength, "length", 0, "HH:MM:SS.mmm", kCut,
              "piece length of the time mode (Length, 00:00:01 to 23:59:59.999)"},
    OptionDef{OptionId::kCount, "count", 0, "N", kCut, "pieces of the count mode (Count)"},
    OptionDef{OptionId::kSize, "size", 0, "MB", kCut, "piece size of the size mode (Size)"},
    OptionDef{OptionId::kThresholdDb, "threshold-db", 0, "DB|auto", kCut,
              "amplitude mode: quiet is below this level (Db, -100 to 0): 10*log10 of the mean "
              "absolute amplitude of 16-bit samples, so -25 is about -50 dBFS; auto: chosen "
              "from each file's levels, between its noise floor and its music (DbAuto=1)"},
    OptionDef{OptionId::kSilenceLength, "silence-length", 0, "SECONDS", kCut,
              "amplitude mode: quiet this long makes a cut (Dur, 0.1 to 300)"},
    OptionDef{OptionId::kMinLength, "min-length", 0, "SECONDS", kCut,
              "amplitude mode: no piece shorter than this (MinDur, 0 to 300)"},
    OptionDef{OptionId::kDeleteSilence, "delete-silence", 0, nullptr, kCut,
              "amplitude mode: leave the quiet passages out (DelSil)"},
    OptionDef{OptionId::kGapless, "gapless", 0, nullptr, kJobs,
              "Layer III pieces overlap by a few frames and carry a LAME tag, so that they "
              "decode to exactly the source's samples (Gapless=1); a lossless join leaves "
              "such an overlap out with or without it"},
    OptionDef{OptionId::kHelpPatterns, "help-patterns", 0, nullptr, kCutJobs,
              "list the placeholders of --pattern and exit"},
    OptionDef{OptionId::kStart, "start", 0, "HH:MM:SS.mmm", kCut,
              "start of the section mode's section (Start)"},
    OptionDef{OptionId::kEnd, "end", 0, "HH:MM:SS.mmm", kCut,
              "end of the section mode's section (End)"},
    OptionDef{OptionId::kOutDir, "out-dir", 0, "DIR", kJobs,
              "output folder (cut: CutDesDir with CutSameAsSrc 0; join: JoiDesDir); without "
              "CutDesDir (or CutSameAsSrc) chosen in Config.ini cuts go beside their sources, "
              "and without JoiDesDir joins go into the current folder"},
    OptionDef{OptionId::kPattern, "pattern", 0, "TEXT", kCutJobs,
              "output name pattern, selected in the pattern list (CutPattern)"},
    OptionDef{OptionId::kIfExists, "if-exists", 0, "rename|overwrite|stop", kJobs,
              "when an output exists (FileExists)"},
    OptionDef{OptionId::kJobs, "jobs", 0, "N", kJobs, "tasks running at once (Concurrent)"},
    OptionDef{OptionId::kJoinMode, "join-mode", 0, "quick|standard|lossy", kJoinJobs,
              "joining mode (JoiMode)"},
    OptionDef{OptionId::kSilence, "silence", 0, "SECONDS", kJoinJobs,
              "silence between joined files (JoiSilLen)"},
};

struct CommandInfo {
  Command command;
  const char* name;
  const char* usage;
  const char* summary;
};

// Row order is the order of the command list in GeneralHelp. FindCommand compares names exactly,
// so "Cut" is an unknown command.
constexpr std::array kCommands = {
    CommandInfo{Command::kInfo, "info", "info [OPTIONS] PATH...",
                "load PATHs as the file list would and print one row per entry"},
    CommandInfo{Command::kCut, "cut", "cut [OPTIONS] PATH...",
                "cut every loaded file into pieces, losslessly"},
    CommandInfo{Command::kCutSection, "cut-section",
                "cut-section [OPTIONS] PATH --section START-END [--section START-END ...]",
                "cut chosen sections of one file or cue track"},
    CommandInfo{Command::kJoin, "join", "join [OPTIONS] PATH...",
                "join the loaded files into one (lossless or lossy by JoiMode)"},
    CommandInfo{Command::kJoinGroups, "join-groups",
                "join-groups --group-by KIND [OPTIONS] PATH...",
                "group the loaded files and join each group into one file"},
    CommandInfo{Command::kResume, "resume", "resume [--list | --discard]",
                "go on with the newest job that was cut short, keeping its finished outputs"},
    CommandInfo{Command::kSettings, "settings",
                "settings [--list | --get KEY | --set KEY=VALUE ... | --reset]",
                "print, change (and save) or reset the values of Config.ini"},
};

const CommandInfo* FindCommand(std::string_view name) {
  for (const CommandInfo& info : kCommands) {
    if (name == info.name)
      return &info;
  }
  return nullptr;
}

bool Accepts(const OptionDef& def, Command command);

// Two commands may give one name different meanings: the command's own comes first.
const OptionDef* FindLong(std::string_view name, Command command) {
  // When no row of that name fits the command, the first one is returned rather than nullptr. Run
  // then reports "--list is not an option of cut" instead of "unknown option --list".
  const OptionDef* found = nullptr;
  for (const OptionDef& def : kOptions) {
    if (name != def.longName)
      continue;
    if (Accepts(def, command))
      return &def;
    if (!found)
      found = &def;
  }
  return found;
}

// Short names are looked up without regard to the command; Run checks acceptance afterwards. The
// nonzero test keeps rows without a short form from matching.
const OptionDef* FindShort(char name) {
  for (const OptionDef& def : kOptions) {
    if (def.shortName != 0 && def.shortName == name)
      return &def;
  }
  return nullptr;
}

// A global option passes for every command, including kNone, before any command word.
bool Accepts(const OptionDef& def, Command command) {
  return (def.commands & kGlobal) != 0 || (def.commands & Bit(command)) != 0;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Rejects empty text, signs, spaces and trailing characters, and std::from_chars reports values
// past 64 bits as an error. For example, "12x", "+5" and "-1" all give nothing.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty())
    return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// One of `names` (index = value), or nothing.
std::optional<int> Choice(std::string_view text, std::initializer_list<const char*> names) {
  // Only the text is lower-cased, so every name must be written in lower case. For example,
  // "Overwrite" against {"rename", "overwrite", "stop"} gives 1.
  int index = 0;
  for (const char* name : names) {
    if (Lower(text) == name)
      return index;
    ++index;
  }
  return std::nullopt;
}

// Resolves against the current folder and normalises. If that fails it keeps the folder as given,
// and it always ends the result with '/'. For example, "out/../x" run in /home/a gives
// "/home/a/x/".
std::string AbsoluteFolder(const std::string& folder) {
  std::error_code error;
  std::string absolute = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error)
    absolute = folder;
  if (absolute.empty() || absolute.back() != '/')
    absolute += '/';
  return absolute;
}

// Holds only a reference to the arguments, so the vector must outlive Run. Run moves options_ out,
// so each parser serves one run.
class CParser {
 public:
  explicit CParser(const std::vector<std::string>& args) : args_(args) {}
  ParseResult Run();

 private:
  // Handles one option with its value; returns an error or "".
  std::string Apply(const OptionDef& def, const std::string& value);
  // Never fails and returns "", so Apply can return its result directly. Pairs are appended in the
  // order the options came.
  std::string Alias(const std::string& key, const std::string& value) {
    options_.settings.emplace_back(key, value);
    return "";
  }
  // An alias of a number key: a value the key would refuse is this option's usage error.
  std::string CheckedAlias(const std::string& option, const std::string& key,
                           const std::string& value) {
    // The value is tried on a throwaway CSettings, so the real settings are untouched. A truthy
    // result of that try becomes the usage error, with the key's accepted range added when the key
    // is known.
    CSettings scratch;
    if (SetSettingFromText(scratch, key, value)) {
      const SettingKey* found = FindSettingKey(key);
      const std::optional<SettingLimits> range = found ? AcceptedRange(*found) : std::nullopt;
      return "invalid value \"" + value + "\" for " + option + " (expected a number " +
             (range ? RangeText(*range) : std::string()) + ")";
    }
    return Alias(key, value);
  }

  // An option of one cutting mode was given: it selects that mode, or must agree with the
  // one given.
  void Implies(const std::string& option, int mode);
  // The mode the options selected; a usage error when they disagree.
  std::string SettleMode();

  const std::vector<std::string>& args_;
  CliOptions options_;
  // The mode given (--mode, or --set Mode=N) and how it was given.
  std::optional<int> givenMode_;
  // Used only in SettleMode's message when an implied mode disagrees, e.g. "--mode time" or "--set
  // Mode=1".
  std::string givenModeText_;
  // The first option met of each mode that options imply.
  std::vector<std::pair<std::string, int>> impliedModes_;
};

// The index is the mode number. Entries 0 to 4 are the "Mode" values; "track" (5) has no Mode
// value.
constexpr std::array<const char*, 6> kModeNames = {"time",      "count",   "size",
                                                   "amplitude", "section", "track"};
constexpr int kTrackMode = 5;
// The longest piece the cutter panel takes, 23:59:59.999, and the shortest.
constexpr std::uint64_t kShortestLengthMs = 1000;
// 86399999 ms is 23 h (82800000) + 59 min (3540000) + 59 s (59000) + 999 ms.
constexpr std::uint64_t kLongestLengthMs = 86399999;

// Keeps only the first option per mode, so a later error message names the option that came first.
void CParser::Implies(const std::string& option, int mode) {
  const bool known = std::any_of(impliedModes_.begin(), impliedModes_.end(),
                                 [&](const auto& implied) { return implied.second == mode; });
  if (!known)
    impliedModes_.emplace_back(option, mode);
}

// Has three outcomes. With a given mode, any other implied mode is an error; for example, "--mode
// time --count 5" gives "--count belongs to --mode count, not to --mode time". With no given mode
// and two implied modes, it is an error naming the first two. With exactly one implied mode, Mode
// is set to it.
std::string CParser::SettleMode() {
  if (impliedModes_.empty())
    return "";
  const auto modeText = [](int mode) { return std::string("--mode ") + kModeNames[mode]; };
  if (givenMode_) {
    for (const auto& [option, mode] : impliedModes_) {
      // Track mode (5) is never implied, so under "--mode track" any mode-specific option fails
      // here.
      if (mode != *givenMode_)
        return option + " belongs to " + modeText(mode) + ", not to " + givenModeText_;
    }
    return "";
  }
  if (impliedModes_.size() > 1) {
    const auto& [first, firstMode] = impliedModes_[0];
    const auto& [second, secondMode] = impliedModes_[1];
    return first + " belongs to " + modeText(firstMode) + " and " + second + " to " +
           modeText(secondMode) + ": give one mode";
  }
  return Alias("Mode", std::to_string(impliedModes_.front().second));
}

std::string CParser::Apply(const OptionDef& def, const std::string& value) {
  CliOptions& o = options_;
  const std::string option = std::string("--") + def.longName;
  // Builds the usage error around the raw value, e.g. invalid value "x" for --count (expected
  // ...).
  const auto bad = [&](const std::string& expected) {
    return "invalid value \"" + value + "\" for " + option + " (expected " + expected + ")";
  };
  switch (def.id) {
    case OptionId::kConfigDir:
      o.configDir = value;
      return "";
    case OptionId::kNoConfig:
      o.noConfig = true;
      return "";
    case OptionId::kQuiet:
      o.quiet = true;
      return "";
    case OptionId::kVersion:
      o.version = true;
      return "";
    case OptionId::kHelp:
      o.help = true;
      return "";
    case OptionId::kRecursive:
      o.recursive = true;
      return "";
    case OptionId::kSet: {
      // Splits at the first '=', so the value may itself contain '=' or be empty, but the key may
      // not be empty. For example, "--set Db=-30" stores ("Db", "-30").
      const std::size_t equals = value.find('=');
      if (equals == std::string::npos || equals == 0)
        return bad("KEY=VALUE");
      o.settings.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      // The key is matched case-insensitively. Only numbers 0 to 4 count as a given mode; "Mode=7"
      // is stored but leaves SettleMode unaware of it.
      if (Lower(o.settings.back().first) == "mode") {
        const std::optional<std::uint64_t> mode = ParseUnsigned(o.settings.back().second);
        if (mode && *mode <= 4) {
          givenMode_ = static_cast<int>(*mode);
          givenModeText_ = "--set " + value;
        }
      }
      return "";
    }
    case OptionId::kSave:
      o.save = true;
      return "";
    case OptionId::kSort: {
      const std::optional<SortKey> key = ParseSortKey(value);
      if (!key)
        return bad("a file list column, optionally followed by :asc or :desc");
      o.sortKeys.push_back(*key);
      return "";
    }
    case OptionId::kJson:
      o.json = true;
      return "";
    case OptionId::kDryRun:
      o.dryRun = true;
      return "";
    case OptionId::kLevels:
      o.levels = true;
      return "";
    case OptionId::kOutput:
      if (value.empty())
        return bad("a file path");
      o.output = value;
      return "";
    case OptionId::kPlaylist:
      if (value.empty())
        return bad("a file path");
      o.playlist = value;
      // A playlist also turns CutM3U on, so the user does not need a separate --set.
      return Alias("CutM3U", "1");
    case OptionId::kSection: {
      const std::optional<SectionRange> range = ParseSectionRange(value);
      if (!range)
        return bad("START-END, each HH:MM:SS.mmm or a sample number like 441000s");
      o.sections.push_back(*range);
      return "";
    }
    case OptionId::kTrack: {
      const std::optional<std::uint64_t> track = ParseUnsigned(value);
      if (!track || *track < 1 || *track > 99)
        return bad("a track number from 1 to 99");
      o.track = static_cast<int>(*track);
      return "";
    }
    case OptionId::kGroupBy: {
      const std::optional<GroupingCommandId> id = ParseGroupKind(value);
      if (!id)
        return bad(def.help);
      o.groupCommandId = id;
      return "";
    }
    // Both spellings set the same field; settings and resume read it differently.
    case OptionId::kList:
    case OptionId::kResumeList:
      o.list = true;
      return "";
    case OptionId::kDiscard:
      o.discard = true;
      return "";
    case OptionId::kGet:
      o.getKeys.push_back(value);
      return "";
    case OptionId::kReset:
      o.reset = true;
      return "";
    case OptionId::kMode: {
      const std::optional<int> mode =
          Choice(value, {"time", "count", "size", "amplitude", "section", "track"});
      if (!mode)
        return bad("time, count, size, amplitude, section or track");
      // Track mode has no Mode value, so nothing is stored for it. The other modes store Mode=N at
      // once, and SettleMode then only checks agreement.
      o.trackMode = *mode == kTrackMode;
      givenMode_ = *mode;
      givenModeText_ = option + " " + kModeNames[static_cast<std::size_t>(*mode)];
      return o.trackMode ? "" : Alias("Mode", std::to_string(*mode));
    }
    case OptionId::kThresholdDb: {
      // "auto" sets DbAuto=1 and leaves Db alone. A number sets Db and then DbAuto=0, but only if
      // Db accepted it; for example, "-30" gives Db=-30 and DbAuto=0.
      Implies(option, kCutByAmplitudeMode);
      if (Lower(value) == "auto")
        return Alias("DbAuto", "1");
      const std::string error = CheckedAlias(option, "Db", value);
      return error.empty() ? Alias("DbAuto", "0") : error;
    }
    case OptionId::kSilenceLength:
      Implies(option, kCutByAmplitudeMode);
      return CheckedAlias(option, "Dur", value);
    case OptionId::kMinLength:
      Implies(option, kCutByAmplitudeMode);
      return CheckedAlias(option, "MinDur", value);
    case OptionId::kDeleteSilence:
      Implies(option, kCutByAmplitudeMode);
      return Alias("DelSil", "1");
    case OptionId::kGapless:
      return Alias("Gapless", "1");
    case OptionId::kHelpPatterns:
      o.helpPatterns = true;
      return "";
    case OptionId::kLength:
    case OptionId::kStart:
    case OptionId::kEnd: {
      // Times are stored in milliseconds, e.g. "--length 1:30" stores Length=90000 and implies the
      // time mode. Only Length is range-checked; Start and End take any parsed time.
      const std::optional<std::uint64_t> ms = ParseTimeMs(value);
      if (!ms)
        return bad("HH:MM:SS.mmm");
      if (def.id == OptionId::kLength && (*ms < kShortestLengthMs || *ms > kLongestLengthMs))
        return bad("a time from 00:00:01 to 23:59:59.999");
      Implies(option, def.id == OptionId::kLength ? kCutByTimeMode : kCutBySectionMode);
      const char* key = def.id == OptionId::kLength  ? "Length"
                        : def.id == OptionId::kStart ? "Start"
                                                     : "End";
      return Alias(key, std::to_string(*ms));
    }
    case OptionId::kCount:
      Implies(option, kCutByCountMode);
      return CheckedAlias(option, "Count", value);
    case OptionId::kSize:
      Implies(option, kCutBySizeMode);
      return CheckedAlias(option, "Size", value);
    case OptionId::kOutDir:
      if (value.empty())
        return bad("a folder");
      // The command is already known here, because --out-dir is not global and Accepts refused it
      // before a command word. Cuts get CutDesDir with CutSameAsSrc=0, while join and join-groups
      // get JoiDesDir. The first Alias always returns "", so ignoring it loses nothing.
      if (o.command == Command::kCut || o.command == Command::kCutSection) {
        Alias("CutDesDir", AbsoluteFolder(value));
        return Alias("CutSameAsSrc", "0");
      }
      return Alias("JoiDesDir", AbsoluteFolder(value));
    case OptionId::kPattern:
      if (value.empty())
        return bad("a pattern");
      o.pattern = value;
      return "";
    case OptionId::kIfExists: {
      // The index is the FileExists value: rename 0, overwrite 1, stop 2.
      const std::optional<int> rule = Choice(value, {"rename", "overwrite", "stop"});
      if (!rule)
        return bad("rename, overwrite or stop");
      return Alias("FileExists", std::to_string(*rule));
    }
    case OptionId::kJobs:
      return CheckedAlias(option, "Concurrent", value);
    case OptionId::kJoinMode: {
      // The index is the JoiMode value: quick 0, standard 1, lossy 2.
      const std::optional<int> mode = Choice(value, {"quick", "standard", "lossy"});
      if (!mode)
        return bad("quick, standard or lossy");
      return Alias("JoiMode", std::to_string(*mode));
    }
    case OptionId::kSilence:
      return CheckedAlias(option, "JoiSilLen", value);
  }
  return "";
}

// Stops at the first error, since the loop condition checks result.ok(). A bare word is the
// command while none is set, and a PATH after that; a lone "-" is a bare word.
ParseResult CParser::Run() {
  ParseResult result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args_.size() && result.ok(); ++i) {
    const std::string& arg = args_[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (options_.command == Command::kNone && !optionsEnded) {
        // "help cut" sets help with the cut command and stops parsing. "help" alone or followed by
        // an unknown word gives the general help.
        if (arg == "help") {
          options_.help = true;
          if (i + 1 < args_.size()) {
            if (const CommandInfo* info = FindCommand(args_[i + 1]))
              options_.command = info->command;
          }
          break;
        }
        const CommandInfo* info = FindCommand(arg);
        if (info == nullptr) {
          result.error = "unknown command \"" + arg + "\"";
          break;
        }
        options_.command = info->command;
        continue;
      }
      // Only reached after "--" with no command yet: everything after "--" is a PATH, so a command
      // word there is not recognised.
      if (options_.command == Command::kNone) {
        result.error = "missing COMMAND";
        break;
      }
      options_.paths.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    const OptionDef* def = nullptr;
    std::optional<std::string> inlineValue;
    std::string shown = arg;
    // A long option takes its value after '=' when there is one; for example, "--out-dir=/tmp"
    // gives name "out-dir" and value "/tmp".
    if (arg.rfind("--", 0) == 0) {
      const std::size_t equals = arg.find('=');
      const std::string name =
          arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      if (equals != std::string::npos)
        inlineValue = arg.substr(equals + 1);
      shown = "--" + name;
      def = FindLong(name, options_.command);
    } else {
      def = FindShort(arg[1]);
      shown = arg.substr(0, 2);
      if (arg.size() > 2)
        inlineValue = arg.substr(2);  // "-ofile"
    }
    if (def == nullptr) {
      result.error = "unknown option " + shown;
      break;
    }
    // Before a command word only global options pass, so "--count 5 cut" fails here.
    if (!Accepts(*def, options_.command)) {
      result.error = options_.command == Command::kNone
                         ? shown + " belongs after a COMMAND"
                         : shown + " is not an option of " + CommandName(options_.command);
      break;
    }
    std::string value;
    if (def->valueName != nullptr) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args_.size()) {
        value = args_[++i];
      } else {
        result.error = shown + " needs a value (" + def->valueName + ")";
        break;
      }
    } else if (inlineValue) {
      result.error = shown + " takes no value";
      break;
    }
    result.error = Apply(*def, value);
  }
  // SettleMode runs only after every option has been seen, so option order does not change which
  // mode wins.
  if (result.ok())
    result.error = SettleMode();

  // Help, version and help-patterns skip these checks, so "cut --help" works without a PATH.
  if (result.ok() && !options_.help && !options_.version && !options_.helpPatterns) {
    const Command c = options_.command;
    if (c == Command::kNone) {
      result.error = "missing COMMAND";
    } else if (c == Command::kResume) {
      if (!options_.paths.empty())
        result.error = "resume takes no PATH";
      else if (options_.list && options_.discard)
        result.error = "--list cannot be combined with --discard";
    } else if (c == Command::kSettings) {
      if (!options_.paths.empty())
        result.error = "settings takes no PATH";
      else if (options_.reset && (!options_.settings.empty() || !options_.getKeys.empty()))
        result.error = "--reset cannot be combined with --set or --get";
    } else if (options_.paths.empty()) {
      // Reached for info, cut, cut-section, join and join-groups, which all need at least one
      // PATH.
      result.error = "missing PATH";
    } else if (c == Command::kCutSection) {
      if (options_.paths.size() != 1)
        result.error = "cut-section takes exactly one PATH";
      else if (options_.sections.empty())
        result.error = "cut-section needs at least one --section START-END";
    } else if (c == Command::kJoinGroups && !options_.groupCommandId) {
      result.error = "join-groups needs --group-by KIND";
    }
  }
  // The options are returned even alongside an error, so a caller can still read what was parsed.
  result.options = std::move(options_);
  return result;
}

// Keeps only letters and digits, lower-cased; for example, "Size(MB)" gives "sizemb".
std::string Normalised(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

void AppendOptionLines(std::string& out, Command command, bool globalOnly) {
  for (const OptionDef& def : kOptions) {
    const bool global = (def.commands & kGlobal) != 0;
    // The global pass lists global rows only. The command pass lists rows the command accepts that
    // are not global, so no row appears twice.
    if (globalOnly ? !global : (global || (def.commands & Bit(command)) == 0))
      continue;
    std::string left = "  ";
    left += def.shortName != 0 ? std::string("-") + def.shortName + ", " : "    ";
    left += std::string("--") + def.longName;
    if (def.valueName != nullptr)
      left += std::string(" ") + def.valueName;
    // The left column is padded to 32 characters. From 31 characters on, the help starts on the
    // next line, indented 32.
    if (left.size() < 31)
      left.resize(32, ' ');
    else
      left += "\n" + std::string(32, ' ');
    out += left + def.help + "\n";
  }
}

}  // namespace

// Returns "" for kNone or any command missing from kCommands.
const char* CommandName(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command)
      return info.name;
  }
  return "";
}

ParseResult ParseArguments(const std::vector<std::string>& args) {
  return CParser(args).Run();
}

std::string GeneralHelp() {
  std::string out =
      "Usage: sundrel-cli [GLOBAL OPTIONS] COMMAND [OPTIONS] PATH...\n"
      "Cut and join MPEG audio files (.mp3, .mp2, .mp1) losslessly, or join them by "
      "re-encoding.\n\nCommands:\n";
  for (const CommandInfo& info : kCommands) {
    std::string left = std::string("  ") + info.name;
    // Command names are padded to 16 characters so the summaries line up.
    left.resize(16, ' ');
    out += left + info.summary + "\n";
  }
  out += "\nGlobal options:\n";
  AppendOptionLines(out, Command::kNone, true);
  out +=
      "\nRun 'sundrel-cli COMMAND --help' for a command's options.\n"
      "Exit status: 0 every task done; 1 a task failed, the job was refused or there was "
      "nothing to do;\n2 usage error; 3 done, but some inputs (or all of them) were skipped, or "
      "an output left something out\n(each named on stderr with the reason and the position);\n"
      "128 + the signal interrupted (130 SIGINT, 129 SIGHUP, 143 SIGTERM).\n";
  return out;
}

std::string CommandHelp(Command command) {
  const CommandInfo* found = nullptr;
  for (const CommandInfo& info : kCommands) {
    if (info.command == command)
      found = &info;
  }
  // kNone has no row in kCommands, so asking for its help gives the general help.
  if (found == nullptr)
    return GeneralHelp();
  std::string out = std::string("Usage: sundrel-cli [GLOBAL OPTIONS] ") + found->usage + "\n" +
                    found->summary + ".\n\nOptions:\n";
  AppendOptionLines(out, command, false);
  out += "\nGlobal options:\n";
  AppendOptionLines(out, command, true);
  return out;
}

// Includes the global options, as Accepts does.
std::vector<std::string> CommandOptionNames(Command command) {
  std::vector<std::string> names;
  for (const OptionDef& def : kOptions) {
    if (Accepts(def, command))
      names.push_back(std::string("--") + def.longName);
  }
  return names;
}

std::optional<std::uint64_t> ParseTimeMs(const std::string& text) {
  // Up to three ':'-separated fields, the last one seconds with an optional fraction.
  std::vector<std::string_view> fields;
  // Splits on every ':'. With more than three fields the text is refused, and empty text gives one
  // empty field that ParseUnsigned refuses later.
  std::string_view rest(text);
  while (true) {
    const std::size_t colon = rest.find(':');
    fields.push_back(rest.substr(0, colon));
    if (colon == std::string_view::npos)
      break;
    rest.remove_prefix(colon + 1);
  }
  if (fields.size() > 3)
    return std::nullopt;
  std::string_view seconds = fields.back();
  std::uint64_t millis = 0;
  const std::size_t dot = seconds.find('.');
  if (dot != std::string_view::npos) {
    std::string_view fraction = seconds.substr(dot + 1);
    seconds = seconds.substr(0, dot);
    // One to three fraction digits are scaled to milliseconds: ".5" gives 500 and ".05" gives 50.
    if (fraction.empty() || fraction.size() > 3)
      return std::nullopt;
    const std::optional<std::uint64_t> digits = ParseUnsigned(fraction);
    if (!digits)
      return std::nullopt;
    millis = *digits;
    for (std::size_t i = fraction.size(); i < 3; ++i)
      millis *= 10;
  }
  std::uint64_t total = 0;
  const std::uint64_t limits[] = {UINT64_MAX, 59, 59};  // hours, minutes, seconds
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string_view field = i + 1 == fields.size() ? seconds : fields[i];
    const std::optional<std::uint64_t> number = ParseUnsigned(field);
    // The first field may run past its usual limit ("90" seconds, "75:00" minutes).
    const std::uint64_t limit = i == 0 ? UINT64_MAX : limits[3 - fields.size() + i];
    // The cap of one billion per field keeps total*60*60*1000 well inside 64 bits.
    if (!number || *number > limit || *number > 1'000'000'000ull)
      return std::nullopt;
    total = total * 60 + *number;
  }
  return total * 1000 + millis;
}

std::optional<SectionPoint> ParseSectionPoint(const std::string& text) {
  // A trailing 's' or 'S' means a sample number: "441000s" gives {true, 441000}. Any other text is
  // a time in milliseconds, and "s" alone fails.
  if (!text.empty() && (text.back() == 's' || text.back() == 'S')) {
    const std::optional<std::uint64_t> samples = ParseUnsigned(text.substr(0, text.size() - 1));
    if (!samples)
      return std::nullopt;
    return SectionPoint{true, *samples};
  }
  const std::optional<std::uint64_t> ms = ParseTimeMs(text);
  if (!ms)
    return std::nullopt;
  return SectionPoint{false, *ms};
}

std::optional<SectionRange> ParseSectionRange(const std::string& text) {
  const std::size_t dash = text.find('-');
  // Exactly one dash is allowed, so "0:10-0:20" gives 10000 to 20000 ms. No check is made here
  // that the start comes before the end.
  if (dash == std::string::npos || text.find('-', dash + 1) != std::string::npos)
    return std::nullopt;
  const std::optional<SectionPoint> start = ParseSectionPoint(text.substr(0, dash));
  const std::optional<SectionPoint> end = ParseSectionPoint(text.substr(dash + 1));
  if (!start || !end)
    return std::nullopt;
  return SectionRange{*start, *end};
}

std::optional<SortKey> ParseSortKey(const std::string& text) {
  std::string column = text;
  bool ascending = true;
  // The last ':' splits off the direction, so "length:desc" sorts descending. Any colon must be
  // followed by asc or desc.
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    const std::string direction = Lower(text.substr(colon + 1));
    if (direction == "asc")
      ascending = true;
    else if (direction == "desc")
      ascending = false;
    else
      return std::nullopt;
    column = text.substr(0, colon);
  }
  const std::string wanted = Normalised(column);
  if (wanted.empty())
    return std::nullopt;
  const auto& columns = ListColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string header = columns[i].header;
    if (header.empty())
      continue;
    // "Size(MB)" answers to "size" as well.
    const std::string withoutUnit = header.substr(0, header.find('('));
    // A column matches on its whole header or on the part before '(', both normalised. The
    // column's index in ListColumns() is then taken as its ListColumn value.
    if (wanted == Normalised(header) || wanted == Normalised(withoutUnit))
      return SortKey{static_cast<ListColumn>(i), ascending};
  }
  return std::nullopt;
}

std::optional<GroupingCommandId> ParseGroupKind(const std::string& text) {
  struct Kind {
    const char* name;
    GroupingCommandId id;
  };
  static constexpr Kind kKinds[] = {
      {"path", GroupingCommandId::kGroupByPath},
      {"type", GroupingCommandId::kGroupByType},
      {"artist", GroupingCommandId::kGroupByArtist},
      {"album-artist", GroupingCommandId::kGroupByAlbumArtist},
      {"album", GroupingCommandId::kGroupByAlbum},
      {"artist+album", GroupingCommandId::kGroupByArtistAlbum},
      {"album-artist+album", GroupingCommandId::kGroupByAlbumArtistAlbum},
      {"genre", GroupingCommandId::kGroupByGenre},
      {"year", GroupingCommandId::kGroupByYear},
      {"count", GroupingCommandId::kGroupByCount},
      {"length", GroupingCommandId::kGroupByLength},
      {"size", GroupingCommandId::kGroupBySize},
  };
  // Matching is case-insensitive and exact. The names are the kinds listed in the --group-by help.
  const std::string wanted = Lower(text);
  for (const Kind& kind : kKinds) {
    if (wanted == kind.name)
      return kind.id;
  }
  return std::nullopt;
}

}  // namespace sundrel::cli
