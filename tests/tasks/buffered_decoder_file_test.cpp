// A decoder reading through OpenBufferedFile decodes exactly what it decodes through
// libmpg123's own reader: every fixture and corpus file, from the start, after seeks, and
// from a byte offset as if the file began there; a file that cannot be opened says why in
// libmpg123's words.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/mpg123_library.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Outcome of one decode, compared field by field between the two readers. An open failure leaves
// it as `opened == false`, `lastResult == MPG123_OK` and no bytes, so two readers that both refuse
// a file still compare equal.
struct Decoded {
  bool opened = false;
  // Code that stopped the decode loop, such as MPG123_DONE at the end of the stream. A failed seek
  // sets MPG123_ERR here itself, so both readers report the same value whatever libmpg123
  // returned.
  int lastResult = MPG123_OK;
  std::vector<unsigned char> bytes;
};

// Each handle is initialised the same way, so any difference between the readers comes only from
// how the file is opened. MPG123_QUIET keeps libmpg123 from printing its own messages while the
// damaged corpus files decode.
Mpg123Handle NewDecoder() {
  EnsureMpg123Initialized();
  Mpg123Handle handle(mpg123_new(nullptr, nullptr));
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  return handle;
}

// Everything the decoder hands out after `open` (and a seek to `seekSample`, if any).
template <typename Open>
Decoded Decode(Open open, off_t seekSample = -1) {
  Decoded decoded;
  // A fresh decoder for every call, so one reader's state never leaks into the other's run.
  Mpg123Handle handle = NewDecoder();
  if (open(handle.get()) != MPG123_OK)
    return decoded;
  decoded.opened = true;
  // A negative `seekSample` means no seek. Otherwise the seek is in samples from the start of the
  // stream as the decoder sees it.
  if (seekSample >= 0 && mpg123_seek(handle.get(), seekSample, SEEK_SET) < 0) {
    decoded.lastResult = MPG123_ERR;
    return decoded;
  }
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    // `audio` points into the decoder's own buffer, which the next call may reuse, so its bytes
    // are copied before looping.
    const int result = mpg123_decode_frame(handle.get(), &frame, &audio, &bytes);
    if (audio && bytes > 0)
      decoded.bytes.insert(decoded.bytes.end(), audio, audio + bytes);
    // A format change is not an end: decoding goes on. Any other code ends the loop and is kept
    // for the comparison.
    if (result == MPG123_OK || result == MPG123_NEW_FORMAT)
      continue;
    decoded.lastResult = result;
    return decoded;
  }
}

// Fixtures come first, in AllFixtures order, then every MPEG audio file under the corpus folder.
std::vector<fs::path> FilesToDecode() {
  std::vector<fs::path> files;
  for (test::Fixture fixture : test::AllFixtures())
    files.push_back(test::GetFixture(fixture));
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    std::string ext = entry.path().extension().string();
    // The extension is lower-cased so that files named ".MP3" or ".Mp2" are included too.
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".mp3" || ext == ".mp2" || ext == ".mp1"))
      files.push_back(entry.path());
  }
  // Only the corpus part is sorted, because directory iteration order is unspecified. The fixtures
  // keep their order, so the file list and the trace output are the same on every run.
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(test::AllFixtures().size()), files.end());
  return files;
}

TEST(BufferedDecoderFile, DecodesWhatLibmpg123sOwnReaderDecodes) {
  int compared = 0;
  for (const fs::path& file : FilesToDecode()) {
    SCOPED_TRACE(file.string());
    const std::string path = file.string();
    // -1 decodes from the start. 1152 * 40 + 77 = 46157 samples lands 77 samples into the 41st
    // frame of 1152-sample frames, off any frame boundary.
    for (off_t seek : {off_t{-1}, off_t{1152 * 40 + 77}}) {
      SCOPED_TRACE(seek);
      const Decoded own =
          Decode([&](mpg123_handle* h) { return mpg123_open(h, path.c_str()); }, seek);
      const Decoded buffered =
          Decode([&](mpg123_handle* h) { return OpenBufferedFile(h, path); }, seek);
      // Open results must match before anything else. When they differ, the byte comparison would
      // be meaningless.
      ASSERT_EQ(buffered.opened, own.opened);
      EXPECT_EQ(buffered.lastResult, own.lastResult);
      EXPECT_TRUE(buffered.bytes == own.bytes)
          << buffered.bytes.size() << " bytes against " << own.bytes.size();
      // Only files that both readers opened count toward the total.
      compared += own.opened ? 1 : 0;
    }
  }
  // Requires more than 20 real comparisons, so a missing or empty corpus cannot let the test pass
  // with nothing decoded.
  EXPECT_GT(compared, 20);
}

// From a frame's byte offset on, the decoder sees the file that begins there.
TEST(BufferedDecoderFile, AStartOffsetShowsTheFileFromThere) {
  test::TempDir dir;
  for (test::Fixture fixture : test::AllFixtures()) {
    const fs::path file = test::GetFixture(fixture);
    SCOPED_TRACE(test::FixtureName(fixture));
    CMPASource source(file.string());
    std::optional<CMPAFrameRef> frame = source.LocateFrame(FrameSearch::First);
    // Walks 30 frames past the first, so the offset is a real frame start well inside the file
    // rather than the file's opening bytes.
    for (int i = 0; i < 30 && frame; ++i)
      frame = source.LocateFrame(FrameSearch::Next, &*frame);
    ASSERT_TRUE(frame);
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
    // The reference: a real file holding only the bytes from that offset on, read by libmpg123's
    // own reader.
    const fs::path tail = dir / ("tail_" + file.filename().string());
    test::WriteFileBytes(
        tail, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset),
                                        bytes.end()));
    // The seek to 5000 samples counts from the offset. Both readers must therefore agree on where
    // the stream begins.
    for (off_t seek : {off_t{-1}, off_t{5000}}) {
      const Decoded cut =
          Decode([&](mpg123_handle* h) { return mpg123_open(h, tail.string().c_str()); }, seek);
      const Decoded offset = Decode(
          [&](mpg123_handle* h) { return OpenBufferedFile(h, file.string(), frame->offset); },
          seek);
      ASSERT_TRUE(cut.opened && offset.opened);
      EXPECT_EQ(offset.lastResult, cut.lastResult);
      EXPECT_FALSE(cut.bytes.empty());
      // Only `cut.bytes` is checked for being non-empty; equal bytes then prove the offset reader
      // decoded something too.
      EXPECT_TRUE(offset.bytes == cut.bytes) << seek;
    }
  }
}

TEST(BufferedDecoderFile, AMissingFileFailsWithLibmpg123sMessage) {
  // The folder does not exist, so opening fails for both readers.
  const std::string missing = "/nonexistent-folder/missing.mp3";
  Mpg123Handle own = NewDecoder();
  Mpg123Handle buffered = NewDecoder();
  EXPECT_NE(mpg123_open(own.get(), missing.c_str()), MPG123_OK);
  EXPECT_NE(OpenBufferedFile(buffered.get(), missing), MPG123_OK);
  // The buffered reader must leave the same error text on the handle as libmpg123's own open does.
  EXPECT_STREQ(mpg123_strerror(buffered.get()), mpg123_strerror(own.get()));
  // Opening with a start offset (100) must fail on a missing file as well.
  EXPECT_NE(OpenBufferedFile(buffered.get(), missing, 100), MPG123_OK);
}

}  // namespace
}  // namespace sundrel
