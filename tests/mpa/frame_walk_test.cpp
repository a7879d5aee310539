// Frame walking over crafted byte streams: damage, tags and the ends of the audio.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/mpa/tags.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"

namespace sundrel {
namespace {

using test::Append;
using test::FrameFields;
using test::SilentFrame;

const FrameFields kStereo{};                  // MPEG-1 Layer III 128k 44.1 kHz: 417 bytes
const FrameFields kPadded{.padding = 1};      // 418 bytes
const FrameFields kOther48k{.rateIndex = 1};  // same, at 48 kHz: 384 bytes
const FrameFields kTiny{.versionIndex = 2,
                        .bitrateIndex = 1,
                        .rateIndex = 1,
                        .channelMode = 3};  // MPEG-2 Layer III 8k 24 kHz: 24 bytes

// Builds a byte image frame by frame and remembers where each frame starts.
struct Image {
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> frames;

  Image& Frame(const FrameFields& f, std::size_t cut = 0) {
    frames.push_back(bytes.size());
    std::vector<std::uint8_t> frame = SilentFrame(f);
    frame.resize(frame.size() - cut);
    Append(bytes, frame);
    return *this;
  }
  Image& Frames(int count) {
    for (int i = 0; i < count; ++i)
      Frame(i % 3 == 1 ? kPadded : kStereo);
    return *this;
  }
  Image& Bytes(std::size_t count, std::uint8_t value = 0) {
    bytes.insert(bytes.end(), count, value);
    return *this;
  }
  Image& Raw(const std::vector<std::uint8_t>& raw) {
    Append(bytes, raw);
    return *this;
  }
  std::unique_ptr<CMPASource> Open() const {
    return std::make_unique<CMPASource>(std::make_unique<CMPAMemoryStream>(bytes, "crafted.mp3"));
  }
};

std::vector<std::uint64_t> WalkForward(const CMPASource& source) {
  std::vector<std::uint64_t> offsets;
  for (auto f = source.LocateFrame(FrameSearch::First); f;
       f = source.LocateFrame(FrameSearch::Next, &*f))
    offsets.push_back(f->offset);
  return offsets;
}

std::vector<std::uint64_t> WalkBackward(const CMPASource& source) {
  std::vector<std::uint64_t> offsets;
  for (auto f = source.LocateFrame(FrameSearch::Last); f;
       f = source.LocateFrame(FrameSearch::Previous, &*f))
    offsets.insert(offsets.begin(), f->offset);
  return offsets;
}

// An ID3v2.3 tag of `bodySize` bytes (synchsafe size field) whose body is `body` padded
// with zeros.
std::vector<std::uint8_t> Id3v2(std::uint32_t bodySize, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> tag = {'I',
                                   'D',
                                   '3',
                                   3,
                                   0,
                                   0,
                                   static_cast<std::uint8_t>(bodySize >> 21 & 0x7F),
                                   static_cast<std::uint8_t>(bodySize >> 14 & 0x7F),
                                   static_cast<std::uint8_t>(bodySize >> 7 & 0x7F),
                                   static_cast<std::uint8_t>(bodySize & 0x7F)};
  std::vector<std::uint8_t> padded = body;
  padded.resize(bodySize, 0);
  Append(tag, padded);
  return tag;
}

std::vector<std::uint8_t> HeaderOf(const FrameFields& f) {
  auto h = test::HeaderBytes(f);
  return {h.begin(), h.end()};
}

TEST(FrameWalk, VisitsEveryFrameBothWaysAndMarksTheLast) {
  Image image;
  image.Frames(7);
  auto source = image.Open();
  EXPECT_EQ(WalkForward(*source), image.frames);
  EXPECT_EQ(WalkBackward(*source), image.frames);

  auto first = source->LocateFrame(FrameSearch::First);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->frameLength, 417u);
  EXPECT_FALSE(first->isLast);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Next, &*first)->frameLength, 418u);
  auto last = source->LocateFrame(FrameSearch::Last);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->isLast);
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Next, &*last));
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Previous, &*first));
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Next));
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Previous));
  EXPECT_EQ(source->GetReferenceFrame().offset, 0u);
  EXPECT_EQ(source->GetVBRHeader(), nullptr);
}

TEST(FrameWalk, NextFindsAFrameUpToThreeBytesOffItsExpectedPlace) {
  // Shifts below zero come from a frame cut short, which the forward resync could not
  // repair: only the exact search's look backwards finds the next frame.
  for (int shift : {1, 2, 3, -1, -2, -3}) {
    SCOPED_TRACE(shift);
    Image image;
    image.Frame(kStereo, shift < 0 ? -shift : 0).Bytes(shift > 0 ? shift : 0).Frames(3);
    auto source = image.Open();
    auto first = source->LocateFrame(FrameSearch::First);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isLast);
    auto next = source->LocateFrame(FrameSearch::Next, &*first);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->offset, image.frames[1]);
    EXPECT_EQ(WalkForward(*source), image.frames);
  }
}

TEST(FrameWalk, DamageIsSkippedByResyncWhichAcceptsAnyValidHeader) {
  const std::vector<std::uint8_t> reservedLayer = {0xFF, 0xF9, 0x90, 0x00};
  Image garbage;  // four bytes are beyond the exact search's reach
  garbage.Frames(2).Bytes(4, 0x55).Frames(2);
  Image damaged;  // sync present, reserved layer: the exact search gives up at once
  damaged.Frames(2).Raw(reservedLayer).Bytes(300).Frames(2);
  Image rateChange;  // a stream that goes on at another rate (two files joined)
  rateChange.Frames(2).Frame(kOther48k).Frame(kOther48k).Frame(kOther48k);
  Image damagedThenOtherRate;
  damagedThenOtherRate.Frames(2).Raw(reservedLayer).Bytes(50).Frame(kOther48k).Frame(kOther48k);

  for (const Image* image : {&garbage, &damaged, &rateChange, &damagedThenOtherRate}) {
    SCOPED_TRACE(image->frames.size());
    EXPECT_EQ(WalkForward(*image->Open()), image->frames);
  }
}

TEST(FrameWalk, TrailingTagIsNotAudioAndItsFalseSyncIsNeverAFrame) {
  // An ID3v1 tag whose title holds a complete, valid 24-byte frame.
  std::vector<std::uint8_t> id3v1 = {'T', 'A', 'G'};
  Append(id3v1, SilentFrame(kTiny));
  id3v1.resize(128, 0);
  Image image;
  image.Frames(4).Raw(id3v1);
  auto source = image.Open();
  EXPECT_EQ(source->GetAudioEnd(), image.bytes.size() - 128);
  EXPECT_EQ(WalkForward(*source), image.frames);
  EXPECT_EQ(WalkBackward(*source), image.frames);
  auto last = source->LocateFrame(FrameSearch::Last);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->isLast) << "the file goes on after the frame";
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Resync, nullptr, image.frames.back() + 1));
}

TEST(FrameWalk, LeadingTagIsSkippedAndGivesNoReferenceFrame) {
  // The tag body starts with two frames of another rate and layout: a reference taken from
  // them would make every compatible search fail.
  std::vector<std::uint8_t> body = SilentFrame(kTiny);
  Append(body, SilentFrame(kTiny));
  Image image;
  image.Raw(Id3v2(300, body)).Bytes(20).Frames(5);
  auto source = image.Open();
  EXPECT_EQ(source->GetAudioBegin(), 310u);
  EXPECT_EQ(source->GetReferenceFrame().offset, image.frames[0]);
  EXPECT_EQ(source->GetReferenceFrame().header.sampleRate, 44100);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Resync, nullptr, 0)->offset, image.frames[0]);
  EXPECT_EQ(WalkForward(*source), image.frames);
  EXPECT_EQ(WalkBackward(*source), image.frames);
}

TEST(FrameWalk, ScanningSearchPassesOverAHeaderThatNoFrameFollows) {
  // Junk before and after the audio holding valid headers, of the stream's own kind and
  // of another, each with room for its frame but no frame after it. The last frame is
  // followed by junk, not by a frame, and is still found by Last.
  Image image;
  image.Bytes(50).Raw(HeaderOf(kOther48k)).Bytes(400).Raw(HeaderOf(kStereo)).Bytes(500);
  const std::uint64_t audio = image.bytes.size();
  image.Frames(4).Bytes(30).Raw(HeaderOf(kOther48k)).Bytes(420).Raw(HeaderOf(kTiny)).Bytes(30);
  auto source = image.Open();
  EXPECT_EQ(source->GetReferenceFrame().offset, audio);
  EXPECT_EQ(WalkForward(*source), image.frames);
  EXPECT_EQ(WalkBackward(*source), image.frames);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Resync, nullptr, 0)->offset, audio);
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Resync, nullptr, image.frames.back() + 1));
}

TEST(FrameWalk, FrameCutShortByTheEndOfTheFileIsNotAFrame) {
  Image image;
  image.Frames(3);
  std::vector<std::uint64_t> complete = image.frames;
  image.Frame(kStereo, 200);
  auto source = image.Open();
  EXPECT_EQ(WalkForward(*source), complete);
  EXPECT_EQ(WalkBackward(*source), complete);
  EXPECT_TRUE(source->LocateFrame(FrameSearch::Last)->isLast);
}

TEST(FrameWalk, ResyncFindsTheNextHeaderFromAnyOffset) {
  Image image;
  image.Bytes(100).Frames(3);
  auto source = image.Open();
  EXPECT_EQ(source->LocateFrame(FrameSearch::First)->offset, 100u);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Resync, nullptr, 0)->offset, 100u);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Resync, nullptr, 101)->offset, image.frames[1]);
  EXPECT_EQ(source->LocateFrame(FrameSearch::Resync, nullptr, image.frames[2])->offset,
            image.frames[2]);
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Resync, nullptr, image.frames[2] + 1));
  EXPECT_FALSE(source->LocateFrame(FrameSearch::Resync, nullptr, ~0ull));
}

TEST(FrameWalk, SourceWithoutAFrameCannotBeOpened) {
  FrameFields freeFormat;
  freeFormat.bitrateIndex = 0;
  std::vector<std::uint8_t> freeFrames;
  for (int i = 0; i < 5; ++i) {
    Append(freeFrames, HeaderOf(freeFormat));
    freeFrames.resize(freeFrames.size() + 413, 0);
  }
  std::vector<std::uint8_t> text(3000, 'x');
  const std::vector<std::vector<std::uint8_t>> cases = {
      {}, {0xFF, 0xFB, 0x90}, text, freeFrames, HeaderOf(kStereo), Id3v2(200, SilentFrame(kTiny))};
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    try {
      CMPASource source(std::make_unique<CMPAMemoryStream>(bytes, "none.mp3"));
      ADD_FAILURE() << "opened";
    } catch (const CMPAException& e) {
      EXPECT_EQ(e.GetErrorDescription(),
                "'none.mp3'\nNo frame found before end of file was reached.");
    }
  }
}

// A WAVE file is an MPEG stream only under an MPEG format tag, and then only its "data" chunk;
// bytes where no header starts a run of frames are no MPEG audio, while a short clean stream
// that ends before a run is complete is.
TEST(SourceOpen, WaveFilesAndRunsOfFrames) {
  Image run;
  run.Frames(10);
  // A chunk after the data that holds frames of its own: they are not the stream's.
  std::vector<std::uint8_t> trailer = {'j', 'u', 'n', 'k', 0, 0, 0, 0};
  Image three;
  three.Frames(3);
  trailer[4] = static_cast<std::uint8_t>(three.bytes.size());
  trailer[5] = static_cast<std::uint8_t>(three.bytes.size() >> 8);
  Append(trailer, three.bytes);

  for (std::uint16_t tag : {0x0050, 0x0055}) {
    SCOPED_TRACE(tag);
    Image wave;
    wave.Raw(test::WaveFileBytes(tag, run.bytes)).Raw(trailer);
    const std::uint64_t data = wave.bytes.size() - trailer.size() - run.bytes.size();
    const auto source = wave.Open();
    EXPECT_EQ(source->GetAudioBegin(), data);
    EXPECT_EQ(source->GetAudioEnd(), data + run.bytes.size());
    EXPECT_EQ(source->GetReferenceFrame().offset, data);
    std::vector<std::uint64_t> expected;
    for (std::uint64_t offset : run.frames)
      expected.push_back(data + offset);
    EXPECT_EQ(WalkForward(*source), expected);
  }

  Image pairs;  // two frames, then 300 bytes that are none, over and over
  for (int i = 0; i < 6; ++i)
    pairs.Frame(kStereo).Frame(kStereo).Bytes(300, 0x20);
  Image pairsThenRun = pairs;
  pairsThenRun.Frames(5);

  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> notMpeg = {
      {"PCM wave", test::WaveFileBytes(1, run.bytes)},
      {"wave without a format", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"pairs of frames", pairs.bytes},
  };
  for (const auto& [name, bytes] : notMpeg) {
    SCOPED_TRACE(name);
    try {
      CMPASource source(std::make_unique<CMPAMemoryStream>(bytes, "w.mp3"));
      ADD_FAILURE() << "opened";
    } catch (const CMPAException& e) {
      EXPECT_EQ(e.GetErrorID(), CMPAException::NotMpegAudio);
      EXPECT_EQ(e.GetErrorDescription(), "'w.mp3'\nNot MPEG audio.");
    }
  }

  // The run proves the pairs before it to be audio too: the reference stays at the first.
  EXPECT_EQ(pairsThenRun.Open()->GetReferenceFrame().offset, 0u);
  EXPECT_EQ(WalkForward(*pairsThenRun.Open()).back(), pairsThenRun.frames.back());
  Image two;  // shorter than a run, and clean to its end
  two.Frames(2);
  EXPECT_EQ(WalkForward(*two.Open()), two.frames);
}

TEST(FrameRef, ConstructorSearchesAndThrowsWhatItFound) {
  Image image;
  image.Bytes(10).Frames(2).Raw(HeaderOf(kOther48k)).Bytes(400);
  CMPAMemoryStream stream(image.bytes, "f.mp3");

  const CMPAFrameRef found(&stream, 0, true, false, false, nullptr);
  EXPECT_EQ(found.offset, 10u);
  EXPECT_EQ(found.stream, &stream);
  EXPECT_EQ(found.EndOffset(), image.frames[1]);

  const CMPAFrameRef back(&stream, image.frames[1] - 1, false, false, true, nullptr);
  EXPECT_EQ(back.offset, 10u);

  struct Case {
    const char* what;
    std::uint64_t offset;
    bool exact;
    const CMPAHeader* reference;
    CMPAException::ErrorID error;
  };
  const Case cases[] = {
      {"no sync within 3 bytes", 0, true, nullptr, CMPAException::NoFrameInTolerance},
      {"incompatible", image.frames[1] + 418, true, &found.header,
       CMPAException::IncompatibleHeader},
      {"past the end", image.bytes.size() - 3, false, nullptr, CMPAException::EndOfFile},
  };
  for (const Case& c : cases) {
    try {
      CMPAFrameRef frame(&stream, c.offset, false, c.exact, false, c.reference);
      ADD_FAILURE() << c.what << ": found at " << frame.offset;
    } catch (const CMPAException& e) {
      EXPECT_EQ(e.GetErrorID(), c.error) << c.what;
      EXPECT_EQ(e.GetFileName(), "f.mp3");
    }
  }
}

}  // namespace
}  // namespace sundrel
