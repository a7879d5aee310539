// Sources with damage in them, as the user meets them: a block of garbage inside the audio,
// garbage after it, a file cut short. Cuts and lossless joins hold whole frames only, the
// lossy join decodes only the source's frames, the list shows the length of the frames
// present, and every stretch left out is told in the log, which makes the job end with
// warnings (status 3).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/mpa/vbr_header.h"
#include "engine/tasks/progress_record.h"
#include "engine/tasks/source_facts.h"
#include "tests/cli/cli_test_support.h"
#include "tests/support/damaged_copies.h"
#include "tests/support/mpg123_decode.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLeftOut = " bytes that are not audio frames left out at ";

// 40 s of a sweep over noise, lame at 320 kbps: an Info frame with a LAME tag that counts the
// frames, and a file well above the cutter's 0.2 MB rule, also when half of it is gone.
fs::path VbrSweep() {
  const fs::path wav =
      MakeWav("cli_sweep_noise_40s.wav", 44100, 2,
              {"synth", "40", "sine", "200-3000", "synth", "40", "pinknoise", "mix", "vol", "0.5"});
  return MakeEncoded("cli_sweep_noise_40s_320.mp3", wav, "lame", {"-b", "320"});
}

// 10 s of a tone at half scale, lame CBR, the same format.
fs::path HalfScaleTone() {
  const fs::path wav =
      MakeWav("cli_tone_10s_half.wav", 44100, 2, {"synth", "10", "sine", "660", "vol", "0.5"});
  return MakeEncoded("cli_tone_10s_half.mp3", wav, "lame", {"-b", "128"});
}

struct Frame {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// Every audio frame of a file (its VBR information frame left out).
std::vector<Frame> AudioFrames(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  std::vector<Frame> frames;
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = source.LocateFrame(FrameSearch::Next, &*frame)) {
    EXPECT_LE(frame->EndOffset(), bytes.size());
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset);
    frames.push_back({frame->offset, {begin, begin + frame->frameLength}});
  }
  return frames;
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : Lines(text))
    if (Contains(line, part))
      found.push_back(line);
  return found;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// What `mpg123 -t` says about a file that is not plain progress; empty for a clean decode.
std::string Mpg123Complaints(const fs::path& file) {
  const ProcessResult result =
      RunProcess({"/usr/bin/mpg123", "-t", file.string()}, EnvironmentWith({}));
  std::string complaints;
  for (const std::string& line : Lines(result.err))
    if (Contains(line, "rror") || Contains(line, "arning") || Contains(line, "Skipped") ||
        Contains(line, "resync"))
      complaints += line + "\n";
  if (result.exitCode != 0)
    complaints += "exit status " + std::to_string(result.exitCode);
  return complaints;
}

std::string ClockOfFrames(std::int64_t frames) {
  return FormatClock(frames * 1152 / 44100);
}

TEST(CliDamaged, CutLeavesABlockOfGarbageInsideTheAudioOutOfItsPieces) {
  CliSandbox box;
  const fs::path clean = VbrSweep();
  const std::vector<Frame> cleanFrames = AudioFrames(clean);
  ASSERT_GT(cleanFrames.size(), 1500u);
  // 20 KiB of garbage between two frames in the middle, inside the third 10 s piece.
  const std::size_t at = cleanFrames.size() / 2;
  std::vector<std::uint8_t> bytes = ReadFileBytes(clean);
  const std::vector<std::uint8_t> junk = RandomBytes(20480, 7);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(cleanFrames[at].offset), junk.begin(),
               junk.end());
  fs::create_directories(box / "src");
  const fs::path damaged = box / "src" / "damaged.mp3";
  WriteFileBytes(damaged, bytes);

  const ProcessResult cut =
      box.Run({"cut", "--length", "00:00:10.000", "--out-dir", (box / "pieces").string(),
               "--pattern", "[Source Filename] [Section Number]", damaged.string()});
  EXPECT_EQ(cut.exitCode, 3) << cut.err;
  const std::vector<std::string> warnings = LinesWith(cut.err, kLeftOut);
  ASSERT_EQ(warnings.size(), 1u) << cut.err;
  EXPECT_TRUE(Contains(warnings[0], damaged.string() + ": 20480" + kLeftOut +
                                        ClockOfFrames(static_cast<std::int64_t>(at))))
      << warnings[0];
  EXPECT_FALSE(Contains(cut.err, "OK, no errors occurred")) << cut.err;

  // The pieces together hold the clean file's frames, and nothing else a decoder trips on.
  const std::vector<fs::path> pieces = FilesIn(box / "pieces");
  ASSERT_EQ(pieces.size(), 4u);
  std::vector<Frame> cutFrames;
  for (const fs::path& piece : pieces) {
    EXPECT_EQ(Mpg123Complaints(piece), "") << piece;
    for (Frame& frame : AudioFrames(piece))
      cutFrames.push_back(std::move(frame));
  }
  ASSERT_EQ(cutFrames.size(), cleanFrames.size());
  for (std::size_t i = 0; i < cleanFrames.size(); ++i)
    ASSERT_EQ(cutFrames[i].bytes, cleanFrames[i].bytes) << "frame " << i;
}

TEST(CliDamaged, LosslessJoinLeavesABlockOfGarbageInsideASourceOutOfTheJoin) {
  CliSandbox box;
  const fs::path clean = VbrSweep();
  const std::vector<Frame> cleanFrames = AudioFrames(clean);
  ASSERT_GT(cleanFrames.size(), 1500u);
  const std::size_t at = cleanFrames.size() / 2;
  std::vector<std::uint8_t> bytes = ReadFileBytes(clean);
  const std::vector<std::uint8_t> junk = RandomBytes(20480, 13);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(cleanFrames[at].offset), junk.begin(),
               junk.end());
  fs::create_directories(box / "src");
  const fs::path damaged = box / "src" / "damaged.mp3";
  WriteFileBytes(damaged, bytes);
  const fs::path tone = CopyInto(HalfScaleTone(), box / "src", "tone.mp3");

  const fs::path expected = box / "out" / "clean join.mp3";
  const ProcessResult cleanJoin =
      box.Run({"join", "-o", expected.string(), clean.string(), tone.string()});
  ASSERT_EQ(cleanJoin.exitCode, 0) << cleanJoin.err;

  const fs::path joined = box / "out" / "join.mp3";
  const ProcessResult join =
      box.Run({"join", "-o", joined.string(), damaged.string(), tone.string()});
  EXPECT_EQ(join.exitCode, 3) << join.err;
  const std::vector<std::string> warnings = LinesWith(join.err, kLeftOut);
  ASSERT_EQ(warnings.size(), 1u) << join.err;
  EXPECT_TRUE(Contains(warnings[0], damaged.string() + ": 20480" + kLeftOut +
                                        ClockOfFrames(static_cast<std::int64_t>(at))))
      << warnings[0];
  EXPECT_FALSE(Contains(join.err, "OK, no errors occurred")) << join.err;

  // The join holds the frames the clean file's join holds, and its VBR frame counts them
  // alike: the two files are the same.
  EXPECT_EQ(Mpg123Complaints(joined), "");
  ASSERT_TRUE(fs::exists(joined));
  EXPECT_EQ(ReadFileBytes(joined), ReadFileBytes(expected));
}

TEST(CliDamaged, FileCutShortIsListedWithItsFramesAndCutIntoWholeFrames) {
  CliSandbox box;
  const fs::path clean = VbrSweep();
  const std::vector<Frame> cleanFrames = AudioFrames(clean);
  ASSERT_GT(cleanFrames.size(), 1500u);
  // The last half gone (what is left stays above the cutter's 0.2 MB rule), the cut 100 bytes
  // into a frame; the Xing frame still speaks of the whole file.
  const std::size_t kept = cleanFrames.size() / 2;
  std::vector<std::uint8_t> bytes = ReadFileBytes(clean);
  bytes.resize(cleanFrames[kept].offset + 100);
  fs::create_directories(box / "src");
  const fs::path cutShort = box / "src" / "short.mp3";
  WriteFileBytes(cutShort, bytes);

  const ProcessResult info = box.Run({"info", "--json", cutShort.string()});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const std::string key = "\"totalSamples\":";
  const std::size_t found = info.out.find(key);
  ASSERT_NE(found, std::string::npos) << info.out;
  EXPECT_EQ(std::stoull(info.out.substr(found + key.size())), kept * 1152 * 2) << info.out;
  // What the header claims reaches the user, beside the length of the frames present.
  std::uint64_t headerFrames = 0;
  {
    CMPASource source(clean.string());
    ASSERT_NE(source.GetVBRHeader(), nullptr);
    headerFrames = source.GetVBRHeader()->frames;
  }
  const std::string claim = cutShort.string() + ": its header claims " +
                            ClockOfFrames(static_cast<std::int64_t>(headerFrames)) +
                            ", the frames present last " +
                            ClockOfFrames(static_cast<std::int64_t>(kept));
  ASSERT_NE(ClockOfFrames(static_cast<std::int64_t>(headerFrames)),
            ClockOfFrames(static_cast<std::int64_t>(kept)));
  EXPECT_EQ(LinesWith(info.err, claim).size(), 1u) << info.err;

  const ProcessResult cut =
      box.Run({"cut", "--length", "00:00:07.000", "--out-dir", (box / "pieces").string(),
               "--pattern", "[Source Filename] [Section Number]", cutShort.string()});
  EXPECT_EQ(cut.exitCode, 3) << cut.err;
  const std::vector<std::string> warnings = LinesWith(cut.err, kLeftOut);
  ASSERT_EQ(warnings.size(), 1u) << cut.err;
  EXPECT_TRUE(Contains(warnings[0], cutShort.string() + ": 100" + kLeftOut +
                                        ClockOfFrames(static_cast<std::int64_t>(kept))))
      << warnings[0];
  EXPECT_EQ(LinesWith(cut.err, claim).size(), 1u) << cut.err;

  const std::vector<fs::path> pieces = FilesIn(box / "pieces");
  ASSERT_EQ(pieces.size(), 3u);
  const fs::path& last = pieces.back();
  EXPECT_EQ(Mpg123Complaints(last), "");
  const std::vector<Frame> lastFrames = AudioFrames(last);
  ASSERT_FALSE(lastFrames.empty());
  EXPECT_EQ(lastFrames.back().offset + lastFrames.back().bytes.size(), fs::file_size(last));
  EXPECT_EQ(lastFrames.back().bytes, cleanFrames[kept - 1].bytes);

  // A join that takes the file to its end says the same.
  const fs::path tone = CopyInto(HalfScaleTone(), box / "src", "tone.mp3");
  for (const char* joinMode : {"standard", "lossy"}) {
    SCOPED_TRACE(joinMode);
    const ProcessResult join = box.Run({"join", "--join-mode", joinMode, "-o",
                                        (box / "joins" / (std::string(joinMode) + ".mp3")).string(),
                                        cutShort.string(), tone.string()});
    EXPECT_EQ(join.exitCode, 3) << join.err;
    EXPECT_EQ(LinesWith(join.err, claim).size(), 1u) << join.err;
  }
}

TEST(CliDamaged, LossyJoinDecodesOnlyTheFramesOfASourceWithGarbageAfterItsAudio) {
  CliSandbox box;
  const fs::path sweep = VbrSweep();
  const fs::path tone = HalfScaleTone();
  fs::create_directories(box / "src");
  const fs::path first = box / "src" / "1 sweep.mp3";
  std::vector<std::uint8_t> bytes = ReadFileBytes(sweep);
  const std::vector<std::uint8_t> garbage = RandomBytes(102400, 11);
  bytes.insert(bytes.end(), garbage.begin(), garbage.end());
  WriteFileBytes(first, bytes);
  CopyInto(tone, box / "src", "2 tone.mp3");

  const fs::path joined = box / "out" / "joined.mp3";
  const ProcessResult join = box.Run({"join", "--join-mode", "lossy", "-o", joined.string(),
                                      first.string(), (box / "src" / "2 tone.mp3").string()});
  EXPECT_EQ(join.exitCode, 3) << join.err;
  const std::vector<std::string> warnings = LinesWith(join.err, kLeftOut);
  ASSERT_EQ(warnings.size(), 1u) << join.err;
  EXPECT_TRUE(Contains(warnings[0], first.string() + ": 102400" + kLeftOut + "00:00:40"))
      << warnings[0];
  EXPECT_FALSE(Contains(join.err, "stopped early")) << join.err;

  const DecodedAudio a = DecodeWithMpg123(sweep, true);
  const DecodedAudio b = DecodeWithMpg123(tone, true);
  const DecodedAudio out = DecodeWithMpg123(joined, true);
  ASSERT_TRUE(a.ok && b.ok && out.ok);
  // The encoder's delay and padding are in its LAME tag: what comes back is what went in, up
  // to the frame the encoder rounds to.
  EXPECT_NEAR(static_cast<double>(out.SamplesPerChannel()),
              static_cast<double>(a.SamplesPerChannel() + b.SamplesPerChannel()), 1152.0);

  // Around the seam the output stays at the music's level: no burst of noise.
  const auto peak = [](const DecodedAudio& audio, std::int64_t from, std::int64_t to) {
    int level = 0;
    from = std::max<std::int64_t>(from, 0);
    to = std::min(to, audio.SamplesPerChannel());
    for (std::int64_t i = from * audio.channels; i < to * audio.channels; ++i)
      level = std::max(level, std::abs(int{audio.samples[static_cast<std::size_t>(i)]}));
    return level;
  };
  const int music = std::max(peak(a, 0, a.SamplesPerChannel()), peak(b, 0, b.SamplesPerChannel()));
  const std::int64_t seam = a.SamplesPerChannel();
  EXPECT_LE(peak(out, seam - 44100, seam + 44100), music * 5 / 4) << "music peak " << music;
}

}  // namespace
}  // namespace sundrel::test
