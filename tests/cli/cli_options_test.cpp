// The command line's parser: commands, options and their places, aliases turned into
// settings, usage errors, and the value parsers behind --length, --section, --sort and
// --group-by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/jobs/grouping_menu.h"
#include "cli/cli_options.h"

namespace sundrel::cli {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One command line the parser must accept, with the command, setting pairs and paths it must
// yield.
struct AcceptedCase {
  // The argument list as it would follow the program name, without that name.
  std::vector<std::string> args;
  Command command;
  Pairs settings;  // what the options came to, in order
  // Paths in the order given, after all options have been taken out.
  std::vector<std::string> paths;
};

TEST(CliOptions, AcceptedCommandLinesAndTheSettingsTheyMake) {
  // The cases show the Mode numbers each mode maps to: time 0, count 1, size 2, amplitude 3,
  // section 4. An implied Mode pair is appended after the option that implies it, and --length
  // "00:01:30.5" becomes 90500 ms. --out-dir gets a trailing slash when it lacks one; for cut it
  // also adds CutSameAsSrc=0, while join's --out-dir adds nothing more.
  const std::vector<AcceptedCase> cases = {
      {{"info", "a.mp3", "b.mp3"}, Command::kInfo, {}, {"a.mp3", "b.mp3"}},
      {{"cut", "--mode", "count", "--count", "4", "x"},
       Command::kCut,
       {{"Mode", "1"}, {"Count", "4"}},
       {"x"}},
      {{"cut", "--mode=time", "--length", "00:01:30.5", "x"},
       Command::kCut,
       {{"Mode", "0"}, {"Length", "90500"}},
       {"x"}},
      // An option of one mode selects it when no mode is given...
      {{"cut", "--count", "4", "x"}, Command::kCut, {{"Count", "4"}, {"Mode", "1"}}, {"x"}},
      {{"cut", "--delete-silence", "--min-length", "1", "x"},
       Command::kCut,
       {{"DelSil", "1"}, {"MinDur", "1"}, {"Mode", "3"}},
       {"x"}},
      {{"cut", "--end", "10", "x"}, Command::kCut, {{"End", "10000"}, {"Mode", "4"}}, {"x"}},
      // A number turns the automatic threshold off again.
      {{"cut", "--threshold-db", "AUTO", "--threshold-db", "-30", "--threshold-db", "auto", "x"},
       Command::kCut,
       {{"DbAuto", "1"}, {"Db", "-30"}, {"DbAuto", "0"}, {"DbAuto", "1"}, {"Mode", "3"}},
       {"x"}},
      // ...and agrees with one given as a key.
      {{"cut", "--set", "Mode=1", "--count", "3", "x"},
       Command::kCut,
       {{"Mode", "1"}, {"Count", "3"}},
       {"x"}},
      {{"cut", "--mode", "section", "--start", "2", "--end", "1:02.250", "x"},
       Command::kCut,
       {{"Mode", "4"}, {"Start", "2000"}, {"End", "62250"}},
       {"x"}},
      {{"join", "--join-mode", "LOSSY", "--silence", "2", "--if-exists", "stop", "a", "b"},
       Command::kJoin,
       {{"JoiMode", "2"}, {"JoiSilLen", "2"}, {"FileExists", "2"}},
       {"a", "b"}},
      {{"join", "--out-dir", "/music/joined", "--jobs", "3", "a"},
       Command::kJoin,
       {{"JoiDesDir", "/music/joined/"}, {"Concurrent", "3"}},
       {"a"}},
      {{"cut", "--out-dir", "/music/cut/", "a"},
       Command::kCut,
       {{"CutDesDir", "/music/cut/"}, {"CutSameAsSrc", "0"}},
       {"a"}},
      // --set keeps everything after the first '=' as the value, and its place in order.
      {{"cut", "--set", "JoiDefName=a=b", "--size", "2.5", "--set=Db=-30", "x"},
       Command::kCut,
       {{"JoiDefName", "a=b"}, {"Size", "2.5"}, {"Db", "-30"}, {"Mode", "2"}},
       {"x"}},
      // "--" ends the options: a path may start with a dash.
      {{"-q", "info", "--", "-odd.mp3"}, Command::kInfo, {}, {"-odd.mp3"}},
      {{"settings", "--set", "Mode=2", "--set", "Count=3"},
       Command::kSettings,
       {{"Mode", "2"}, {"Count", "3"}},
       {}},
  };
  // The trace labels a failing case with its first two arguments, enough to tell the cases apart
  // in the output.
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const ParseResult result = ParseArguments(c.args);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(result.options.command, c.command);
    // Settings compare as an ordered list, so order and repeats count: three --threshold-db
    // options give four pairs, since a number sets Db and also turns DbAuto off.
    EXPECT_EQ(result.options.settings, c.settings);
    EXPECT_EQ(result.options.paths, c.paths);
  }
}

TEST(CliOptions, GlobalAndCommandOptionsLandInTheirFields) {
  // Global options come before the command; command options and paths may then mix, as -r stands
  // between --save and the two paths.
  const ParseResult result = ParseArguments(
      {"--config-dir", "/tmp/c", "--no-config", "-q", "join", "-o", "out.mp3", "--sort",
       "artist:desc", "--sort", "Size(MB)", "--dry-run", "--json", "--save", "-r", "a", "b"});
  ASSERT_TRUE(result.ok()) << result.error;
  const CliOptions& o = result.options;
  EXPECT_EQ(o.configDir, "/tmp/c");
  EXPECT_TRUE(o.noConfig && o.quiet && o.dryRun && o.json && o.save && o.recursive);
  EXPECT_EQ(o.output, "out.mp3");
  ASSERT_EQ(o.sortKeys.size(), 2u);
  // SortKey's flag is true for ascending: "artist:desc" gives false, and "Size(MB)", a column
  // header with no direction, gives kSize ascending.
  EXPECT_EQ(o.sortKeys[0], (SortKey{ListColumn::kArtist, false}));
  EXPECT_EQ(o.sortKeys[1], (SortKey{ListColumn::kSize, true}));

  const ParseResult section = ParseArguments({"cut-section", "f.mp3", "--section", "1-2.5",
                                              "--section", "441000s-882000s", "--track", "3"});
  ASSERT_TRUE(section.ok()) << section.error;
  ASSERT_EQ(section.options.sections.size(), 2u);
  // A plain time becomes {false, milliseconds}, so "1-2.5" is 1000 to 2500 ms; a trailing "s"
  // gives {true, count} with the number kept as given.
  EXPECT_EQ(section.options.sections[0], (SectionRange{{false, 1000}, {false, 2500}}));
  EXPECT_EQ(section.options.sections[1], (SectionRange{{true, 441000}, {true, 882000}}));
  EXPECT_EQ(section.options.track, 3);

  const ParseResult groups = ParseArguments({"join-groups", "--group-by", "artist+album", "d"});
  ASSERT_TRUE(groups.ok()) << groups.error;
  // "artist+album" names a single combined grouping command, not two separate keys.
  EXPECT_EQ(groups.options.groupCommandId, GroupingCommandId::kGroupByArtistAlbum);
}

// One command line the parser must refuse; errorPart needs only to appear somewhere in the error.
struct RefusedCase {
  std::vector<std::string> args;
  std::string errorPart;
};

TEST(CliOptions, UsageErrorsSayWhatIsWrong) {
  // The cases show that options before the command are refused unless they are global, that an
  // option valid for another command is named as such, and that a length must fall between
  // 00:00:01 and 23:59:59.999 even though ParseTimeMs itself reads longer times.
  const std::vector<RefusedCase> cases = {
      {{}, "missing COMMAND"},
      {{"-q"}, "missing COMMAND"},
      {{"frob", "x"}, "unknown command \"frob\""},
      {{"info"}, "missing PATH"},
      {{"cut", "--bogus", "x"}, "unknown option --bogus"},
      {{"cut", "-z", "x"}, "unknown option -z"},
      {{"--dry-run", "cut", "x"}, "--dry-run belongs after a COMMAND"},
      {{"info", "--dry-run", "x"}, "--dry-run is not an option of info"},
      {{"cut", "-o", "f", "x"}, "-o is not an option of cut"},
      {{"join", "--playlist", "p.m3u", "x"}, "--playlist is not an option of join"},
      {{"cut", "x", "--length"}, "--length needs a value"},
      {{"cut", "--save=yes", "x"}, "--save takes no value"},
      {{"cut", "--set", "Mode", "x"}, "expected KEY=VALUE"},
      {{"cut", "--set", "=3", "x"}, "expected KEY=VALUE"},
      {{"cut", "--mode", "fast", "x"}, "invalid value \"fast\" for --mode"},
      {{"cut", "--length", "1:75", "x"}, "invalid value \"1:75\" for --length"},
      {{"cut", "--length", "00:00:00", "x"},
       "invalid value \"00:00:00\" for --length (expected a time from 00:00:01 to 23:59:59.999)"},
      {{"cut", "--length", "24:00:00", "x"}, "for --length (expected a time from 00:00:01"},
      // An option of one mode never goes unheeded: it contradicts another mode.
      {{"cut", "--mode", "time", "--count", "5", "x"},
       "--count belongs to --mode count, not to --mode time"},
      {{"cut", "--set", "Mode=0", "--size", "2", "x"},
       "--size belongs to --mode size, not to --set Mode=0"},
      {{"cut", "--threshold-db", "-30", "--mode", "track", "x"},
       "--threshold-db belongs to --mode amplitude, not to --mode track"},
      {{"cut", "--count", "5", "--length", "10", "x"},
       "--count belongs to --mode count and --length to --mode time: give one mode"},
      {{"cut-section", "f", "--section", "1-2", "--count", "3"},
       "--count is not an option of cut-section"},
      {{"join", "--join-mode", "fast", "x"}, "invalid value \"fast\" for --join-mode"},
      {{"join", "--if-exists", "skip", "x"}, "invalid value \"skip\" for --if-exists"},
      {{"cut", "--sort", "colour", "x"}, "invalid value \"colour\" for --sort"},
      {{"cut", "--sort", "name:up", "x"}, "invalid value \"name:up\" for --sort"},
      {{"cut-section", "f"}, "at least one --section"},
      {{"cut-section", "f", "g", "--section", "1-2"}, "exactly one PATH"},
      {{"cut-section", "f", "--section", "2"}, "invalid value \"2\" for --section"},
      {{"cut-section", "f", "--section", "1-2", "--track", "0"}, "--track"},
      {{"join-groups", "d"}, "needs --group-by"},
      {{"join-groups", "--group-by", "colour", "d"}, "invalid value \"colour\" for --group-by"},
      {{"settings", "x"}, "settings takes no PATH"},
      {{"settings", "--reset", "--set", "Mode=1"}, "--reset cannot be combined"},
  };
  for (const RefusedCase& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args)
      shown += arg + " ";
    SCOPED_TRACE(shown);
    const ParseResult result = ParseArguments(c.args);
    EXPECT_FALSE(result.ok());
    // A substring search lets the full message carry more, such as the accepted range or usage
    // hints.
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
  }
}

// Help and version are accepted with no PATH, whether asked for before or after a command.
TEST(CliOptions, HelpAndVersionNeedNoPath) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"cut", "--help"}, {"help", "join"}, {"-h"}, {"--version"}}) {
    const ParseResult result = ParseArguments(args);
    EXPECT_TRUE(result.ok()) << result.error;
    EXPECT_TRUE(result.options.help || result.options.version);
  }
  // "help join" sets the command to join, so that command's help can be shown.
  EXPECT_EQ(ParseArguments({"help", "join"}).options.command, Command::kJoin);
}

// Cross-checks each command's help against its parser: every option the command lists must appear
// in its help and be recognised for that command.
TEST(CliOptions, EveryCommandsHelpListsEveryOptionItTakes) {
  for (Command command : {Command::kInfo, Command::kCut, Command::kCutSection, Command::kJoin,
                          Command::kJoinGroups, Command::kSettings}) {
    SCOPED_TRACE(CommandName(command));
    const std::string help = CommandHelp(command);
    EXPECT_NE(help.find(std::string("sundrel-cli [GLOBAL OPTIONS] ") + CommandName(command)),
              std::string::npos);
    const std::vector<std::string> names = CommandOptionNames(command);
    // Each command offers more than five options, which guards against an empty or cut-short list
    // passing the checks below.
    EXPECT_GT(names.size(), 5u);
    for (const std::string& name : names) {
      EXPECT_NE(help.find(name), std::string::npos) << name;
      // And the parser takes what the help offers.
      std::vector<std::string> args = {CommandName(command), name};
      const ParseResult parsed = ParseArguments(args);
      EXPECT_EQ(parsed.error.find("not an option"), std::string::npos) << parsed.error;
      EXPECT_EQ(parsed.error.find("unknown option"), std::string::npos) << parsed.error;
    }
  }
}

// ParseTimeMs reads seconds, mm:ss or h:mm:ss, with up to three decimals taken as a fraction, so
// "0.05" is 50 ms. Minutes or seconds of 60 or more, a fourth field, a bare or fourth decimal, a
// sign and trailing space are all refused. There is no upper bound here: "100:00:00" is read.
TEST(CliOptions, TimesAndSectionPoints) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> times = {
      {"00:01:00.000", 60000},
      {"1:00:00", 3600000},
      {"01:30", 90000},
      {"90", 90000},
      {"0.5", 500},
      {"0.05", 50},
      {"2.125", 2125},
      {"100:00:00", 360000000},
      {"", std::nullopt},
      {"1:60", std::nullopt},
      {"1:2:3:4", std::nullopt},
      {"1.", std::nullopt},
      {"1.2345", std::nullopt},
      {"-1", std::nullopt},
      {"1:x", std::nullopt},
      {"1 ", std::nullopt},
  };
  for (const auto& [text, expected] : times)
    EXPECT_EQ(ParseTimeMs(text), expected) << "\"" << text << "\"";

  // The sample suffix may be either case and needs a whole number before it; the letter alone or a
  // fraction gives nothing.
  EXPECT_EQ(ParseSectionPoint("441000s"), (SectionPoint{true, 441000}));
  EXPECT_EQ(ParseSectionPoint("0S"), (SectionPoint{true, 0}));
  EXPECT_EQ(ParseSectionPoint("s"), std::nullopt);
  EXPECT_EQ(ParseSectionPoint("1.5s"), std::nullopt);
  // A range needs exactly one dash with a point on each side, so "0-1-2" and "-5" are refused.
  EXPECT_EQ(ParseSectionRange("0-1-2"), std::nullopt);
  EXPECT_EQ(ParseSectionRange("-5"), std::nullopt);
}

TEST(CliOptions, SortColumnsAndGroupKinds) {
  // Column names ignore case and accept spaces, dashes or underscores between words; the direction
  // follows a colon in either case, and an empty column with only a direction is refused.
  const std::vector<std::pair<std::string, std::optional<SortKey>>> sorts = {
      {"name", SortKey{ListColumn::kName, true}},
      {"Album Artist:desc", SortKey{ListColumn::kAlbumArtist, false}},
      {"album-artist", SortKey{ListColumn::kAlbumArtist, true}},
      {"last_modified:ASC", SortKey{ListColumn::kLastModified, true}},
      {"size", SortKey{ListColumn::kSize, true}},
      {"bitrate:desc", SortKey{ListColumn::kBitrate, false}},
      {"", std::nullopt},
      {":desc", std::nullopt},
      {"group", std::nullopt},  // the hidden column is no sort column of the command line
  };
  for (const auto& [text, expected] : sorts)
    EXPECT_EQ(ParseSortKey(text), expected) << text;

  // Each group kind maps to one grouping command id, with names read without regard to case, as
  // "SIZE" shows.
  const std::vector<std::pair<std::string, GroupingCommandId>> kinds = {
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
      {"SIZE", GroupingCommandId::kGroupBySize},
  };
  for (const auto& [text, id] : kinds) {
    EXPECT_EQ(ParseGroupKind(text), id) << text;
    // Every id must also be found among the grouping commands, so the command line cannot select
    // one the menu lacks.
    EXPECT_NE(FindGroupingCommand(id), nullptr) << text;
  }
  // Combined kinds must be joined with "+"; a space is not read as a separator.
  EXPECT_EQ(ParseGroupKind("artist album"), std::nullopt);
}

}  // namespace
}  // namespace sundrel::cli
