// The encoder's command: options from the "MP3" and tag settings, in their order, as an
// argument vector and as the rendered line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/tasks/lame_command.h"

namespace sundrel {
namespace {

using Args = std::vector<std::string>;
using Tags = std::map<std::string, std::string>;

// The arguments between the quality value and "-".
Args OptionArgs(const CTaskSettings& settings, int channels, const Tags& tags = {}) {
  // BuildLameArguments returns the whole vector. The defaults test shows six fixed entries in
  // front ("lame", "--noreplaygain", "--quiet", "-S", "-q" and the quality) and two behind ("-"
  // and the output path). Dropping those leaves only the options these tests vary.
  Args all = BuildLameArguments(settings, channels, tags, "/out/x.mp3");
  // The fixed front and back take eight entries together.
  EXPECT_GE(all.size(), 8u);
  return Args(all.begin() + 6, all.end() - 2);
}

// With both ID3 copies off, no version option or tag value follows the bitrate choice, so the
// bitrate and channel tests see only their own arguments.
CTaskSettings NoTags() {
  CTaskSettings s;
  s.copyId3v1 = s.copyId3v2 = false;
  return s;
}

// "LameBits" 0..17 index the table as CBR, 18..35 index the same table as ABR, and 36..46 give VBR
// levels 0..10. For example, 20 gives "--abr 24" (table[2]) and 40 gives "-V 4".
TEST(LameCommand, BitrateChoiceCoversAllThreeRanges) {
  const int table[] = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                       96, 112, 128, 144, 160, 192, 224, 256, 320};
  // Covers each of the 47 in-range values once.
  for (int bits = 0; bits <= 46; ++bits) {
    CTaskSettings s = NoTags();
    s.encoderPreset = static_cast<std::int16_t>(bits);
    Args expected;
    if (bits <= 17)
      expected = {"--cbr", "-b", std::to_string(table[bits])};
    else if (bits <= 35)
      expected = {"--abr", std::to_string(table[bits - 18])};
    else
      expected = {"-V", std::to_string(bits - 36)};
    EXPECT_EQ(OptionArgs(s, 2), expected) << "LameBits " << bits;
  }
  // Out-of-range values are taken at the nearest end of the table.
  CTaskSettings s = NoTags();
  // 99 is taken as 46, giving "-V 10"; -4 is taken as 0, giving "--cbr -b 8".
  s.encoderPreset = 99;
  EXPECT_EQ(OptionArgs(s, 2), (Args{"-V", "10"}));
  s.encoderPreset = -4;
  EXPECT_EQ(OptionArgs(s, 2), (Args{"--cbr", "-b", "8"}));
}

// Modes 2..5 give "-m" with s, j, f or d, and only for two-channel output. Modes 0 and 1 give
// nothing, and mono output never gets "-m".
TEST(LameCommand, ChannelModeOnlyForStereoOutput) {
  struct Case {
    int lameChannel;
    int outputChannels;
    Args modeArgs;
  } cases[] = {
      {0, 2, {}},          {1, 2, {}},          {2, 2, {"-m", "s"}}, {3, 2, {"-m", "j"}},
      {4, 2, {"-m", "f"}}, {5, 2, {"-m", "d"}}, {0, 1, {}},          {1, 1, {}},
      {2, 1, {}},          {3, 1, {}},          {4, 1, {}},          {5, 1, {}},
  };
  for (const Case& c : cases) {
    CTaskSettings s = NoTags();
    s.encoderChannelMode = static_cast<std::int16_t>(c.lameChannel);
    Args expected = c.modeArgs;
    // The mode option comes before the bitrate, which is "--cbr -b 128" for the default preset 11
    // (table[11] = 128).
    expected.insert(expected.end(), {"--cbr", "-b", "128"});
    EXPECT_EQ(OptionArgs(s, c.outputChannels), expected)
        << "LameChannel " << c.lameChannel << ", " << c.outputChannels << " channel(s)";
  }
}

// The map iterates its keys alphabetically, yet the expected order is artist, album, genre,
// comment, year, so the builder sets the order itself. TITLE and ALBUM ARTIST are never passed.
TEST(LameCommand, Id3VersionAndTagValuesInOrder) {
  const Tags allTags = {{"DATE", "1999"},       {"COMMENT", "c"}, {"GENRE", "Rock"},
                        {"ALBUM", "Al"},        {"ARTIST", "Ar"}, {"ALBUM ARTIST", "AA"},
                        {"TITLE", "not passed"}};
  const Args tagArgs = {"--ta", "Ar", "--tl", "Al", "--tg", "Rock", "--tc", "c", "--ty", "1999"};
  struct Case {
    bool id3v1, id3v2;
    const char* versionOption;  // nullptr: no tag at all
  } cases[] = {
      {true, true, "--add-id3v2"},
      {true, false, "--id3v1-only"},
      {false, true, "--id3v2-only"},
      {false, false, nullptr},
  };
  for (const Case& c : cases) {
    CTaskSettings s;
    s.copyId3v1 = c.id3v1;
    s.copyId3v2 = c.id3v2;
    Args expected = {"--cbr", "-b", "128"};
    if (c.versionOption) {
      expected.push_back(c.versionOption);
      expected.insert(expected.end(), tagArgs.begin(), tagArgs.end());
    }
    // Streaming the two bools labels the case, e.g. "10" for ID3v1 only.
    EXPECT_EQ(OptionArgs(s, 2, allTags), expected) << c.id3v1 << c.id3v2;
  }
  // Only the keys present are passed.
  EXPECT_EQ(OptionArgs(CTaskSettings(), 2, {{"GENRE", "Jazz"}}),
            (Args{"--cbr", "-b", "128", "--add-id3v2", "--tg", "Jazz"}));
}

TEST(LameCommand, DefaultsWithArtistGiveTheDocumentedOrder) {
  CTaskSettings s;  // "LameBits" 11, "Quality" 9, "LameChannel" 0, both ID3 settings on
  const Tags tags = {{"ARTIST", "The Band"}};
  EXPECT_EQ(BuildLameArguments(s, 2, tags, "/music/out/Untitled.mp3"),
            (Args{"lame", "--noreplaygain", "--quiet", "-S", "-q", "9", "--cbr", "-b", "128",
                  "--add-id3v2", "--ta", "The Band", "-", "/music/out/Untitled.mp3"}));
  // The rendered line quotes the artist and the path and has two spaces after the quality value.
  // The vector carries the same values bare, one element each.
  EXPECT_EQ(FormatLameCommandLine(s, 2, tags, "/music/out/Untitled.mp3"),
            "lame --noreplaygain --quiet -S -q 9  --cbr -b 128 --add-id3v2 --ta \"The Band\" - "
            "\"/music/out/Untitled.mp3\"");
}

// The artist holds quotes, $(), backticks, ';' and a trailing "--tl -". It must stay a single
// element after "--ta". An output path starting with '-' gets "./" in front so the encoder cannot
// read it as an option.
TEST(LameCommand, ValuesStayWholeArgumentsAndPathsCannotBecomeOptions) {
  CTaskSettings s;
  s.encoderQuality = 2;
  const std::string nasty = "\"q\" $(touch x) `b`; rm -rf / --tl -";
  // One output channel, so no "-m" option appears between "-q 2" and the bitrate.
  const Args args = BuildLameArguments(s, 1, {{"ARTIST", nasty}}, "-x.mp3");
  EXPECT_EQ(args, (Args{"lame", "--noreplaygain", "--quiet", "-S", "-q", "2", "--cbr", "-b", "128",
                        "--add-id3v2", "--ta", nasty, "-", "./-x.mp3"}));
}

}  // namespace
}  // namespace sundrel
