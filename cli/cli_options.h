// The command line of sundrel-cli: global options, one command, the command's options and
// its paths. Parsing is a pure function of the argument vector, so that every rule can be
// checked without running a job; friendly aliases ("--mode time") are turned into the
// "Config.ini" settings they stand for here, so that later steps see only KEY=VALUE pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_sort.h"

namespace sundrel::cli {

enum class Command { kNone, kInfo, kCut, kCutSection, kJoin, kJoinGroups, kSettings, kResume };

// The command's name on the command line ("cut-section"); "" for kNone.
const char* CommandName(Command command);

// A point of a --section: a time in milliseconds, or a sample number (per channel).
struct SectionPoint {
  bool isSample = false;
  std::uint64_t value = 0;
  friend bool operator==(const SectionPoint&, const SectionPoint&) = default;
};

struct SectionRange {
  SectionPoint start;
  SectionPoint end;
  friend bool operator==(const SectionRange&, const SectionRange&) = default;
};

struct CliOptions {
  Command command = Command::kNone;
  bool help = false;
  bool version = false;

  // ---- global ----
  std::optional<std::string> configDir;
  bool noConfig = false;
  bool quiet = false;

  // ---- commands ----
  bool recursive = false;
  bool save = false;
  bool json = false;
  bool dryRun = false;
  bool levels = false;  // info: block level histograms
  // Settings in the order given, aliases already turned into their keys.
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<SortKey> sortKeys;  // first given first
  std::optional<std::string> output;
  std::optional<std::string> playlist;
  std::optional<std::string> pattern;
  std::vector<SectionRange> sections;
  std::optional<int> track;  // cut-section: the cue track to cut
  bool trackMode = false;
  bool helpPatterns = false;  // cut, cut-section: list the pattern placeholders and exit // cut
                              // --mode track: one piece per file or cue track
  std::optional<GroupingCommandId> groupCommandId;  // join-groups: the grouping command

  // ---- settings and resume commands ----
  bool list = false;
  bool discard = false;  // resume: forget the interrupted jobs
  std::vector<std::string> getKeys;
  bool reset = false;

  std::vector<std::string> paths;
};

struct ParseResult {
  CliOptions options;
  std::string error;  // a usage error; empty when the command line is usable
  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name.
ParseResult ParseArguments(const std::vector<std::string>& args);

// "--help" texts: the program's overview, and one command's options.
std::string GeneralHelp();
std::string CommandHelp(Command command);
// The long option names (with "--") a command accepts, global ones included.
std::vector<std::string> CommandOptionNames(Command command);

// ---- value parsers shared with the commands (each returns nothing for a bad text) ----

// "[[HH:]MM:]SS[.mmm]" as milliseconds.
std::optional<std::uint64_t> ParseTimeMs(const std::string& text);
// A --section point: a time, or a sample number written with a trailing "s" ("441000s").
std::optional<SectionPoint> ParseSectionPoint(const std::string& text);
// "START-END".
std::optional<SectionRange> ParseSectionRange(const std::string& text);
// "COLUMN[:asc|:desc]" with a file list column name; letter case, blanks and brackets do not
// matter ("size", "Size(MB)", "last-modified").
std::optional<SortKey> ParseSortKey(const std::string& text);
// A join-groups KIND: the grouping command's id.
std::optional<GroupingCommandId> ParseGroupKind(const std::string& text);

}  // namespace sundrel::cli
