// The check of a written output against its own VBR frame.
#include "engine/tasks/output_verifier.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/tasks/crc16.h"
#include "engine/tasks/vbr_frame_writer.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Stores value big-endian in four bytes: 99 becomes 00 00 00 63. The loop fills from the last byte
// back while shifting value right.
void PutBE(Bytes& b, std::size_t pos, std::uint32_t value) {
  for (int i = 3; i >= 0; --i, value >>= 8)
    b[pos + i] = static_cast<std::uint8_t>(value);
}

// A LAME VBR file whose info frame is rewritten to the counts this program writes (audio
// frames and bytes after the info frame), as an output of ours would be.
Bytes ConsistentOutput() {
  // A fixture file read into memory, so damaged copies can be made without touching the fixture.
  Bytes file = test::ReadFileBytes(test::GetFixture(test::Fixture::kMpeg1L3VbrStereo));
  const CMPAHeader header(file.data(), "");
  CTocBuilder toc;
  // The first frame is the info frame itself, so counting starts after it. The loop stops once
  // fewer than 4 bytes remain for a header.
  std::size_t offset = header.frameLength();
  while (offset + 4 <= file.size()) {
    const std::uint32_t length = CMPAHeader(&file[offset], "").frameLength();
    toc.AddFrame(length);
    offset += length;
  }
  COutputVBRInfo info;
  info.frames = toc.Frames();
  info.bytes = toc.Bytes();
  info.toc = &toc;
  info.keepEncoderDelay = info.keepEncoderPadding = true;
  std::span<std::uint8_t> frame(file.data(), header.frameLength());
  // 36 is the 4-byte header plus 32 bytes of MPEG-1 stereo side information, where the Xing tag
  // starts. The other offsets in this test count from there: frames +8, bytes +12, seek table +16,
  // LAME tag +120.
  EXPECT_TRUE(PatchVBRFrame(frame, VBRFrameKind::Xing, 36, info));
  return file;
}

void FixLameCrc(Bytes& file) {
  // The LAME tag CRC covers every byte of the frame before it and is stored big-endian.
  const std::size_t crcAt = 36 + 120 + 34;
  const std::uint16_t crc = LameCrc16(std::span(file).first(crcAt));
  file[crcAt] = static_cast<std::uint8_t>(crc >> 8);
  file[crcAt + 1] = static_cast<std::uint8_t>(crc);
}

TEST(OutputVerifier, AcceptsAConsistentOutputAndNamesEveryDisagreement) {
  const Bytes good = ConsistentOutput();
  const CMPAHeader header(good.data(), "");
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    const char* error;  // empty: no error
  } cases[] = {
      {"consistent", [](Bytes&) {}, ""},
      {"frame count", [](Bytes& b) { PutBE(b, 36 + 8, 99); }, "frame count 99 in the Xing header"},
      {"byte count", [](Bytes& b) { PutBE(b, 36 + 12, 1234); },
       "byte count 1234 in the Xing header"},
      {"seek table", [](Bytes& b) { b[36 + 16 + 50] += 5; }, "seek table entry 50"},
      {"music length",
       [](Bytes& b) {
         PutBE(b, 36 + 120 + 28, 1);
         // The tag CRC is recomputed so that only the music length disagrees with the audio.
         FixLameCrc(b);
       },
       "music length 1 in the LAME header"},
      {"a frame lost",
       [&](Bytes& b) {
         const std::size_t second = header.frameLength();
         // Removes the first audio frame after the info frame. The verifier is expected only to
         // report a frame-count mismatch, and still reads the same info frame.
         b.erase(b.begin() + second, b.begin() + second + CMPAHeader(&b[second], "").frameLength());
       },
       "frame count"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = good;
    c.damage(file);
    test::WriteFileBytes(dir / "out.mp3", file);
    const COutputCheck check = VerifyOutput((dir / "out.mp3").string());
    EXPECT_EQ(check.vbrKind, VBRFrameKind::Xing);
    EXPECT_EQ(check.vbrFrameLength, header.frameLength());
    // An empty expected error means success. The audio bytes are then the whole file minus the
    // info frame.
    if (*c.error == '\0') {
      EXPECT_FALSE(check.error) << *check.error;
      EXPECT_EQ(check.audioBytes, good.size() - header.frameLength());
    } else {
      ASSERT_TRUE(check.error);
      EXPECT_NE(check.error->find(c.error), std::string::npos) << *check.error;
    }
  }
}

// Bytes with no frame give an error that names the file. A plain CBR file with no info frame is
// accepted, and all of its bytes count as audio.
TEST(OutputVerifier, FilesWithoutFramesOrWithoutInfoFrame) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "junk.mp3", Bytes(300, 'x'));
  const COutputCheck junk = VerifyOutput((dir / "junk.mp3").string());
  ASSERT_TRUE(junk.error);
  EXPECT_NE(junk.error->find("junk.mp3"), std::string::npos);

  const fs::path plain = test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag);
  const COutputCheck check = VerifyOutput(plain.string());
  EXPECT_FALSE(check.error);
  EXPECT_EQ(check.vbrKind, VBRFrameKind::None);
  EXPECT_EQ(check.audioBytes, fs::file_size(plain));
  EXPECT_GT(check.audioFrames, 200u);
}

}  // namespace
}  // namespace sundrel
