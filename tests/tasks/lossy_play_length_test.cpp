// The play length written over the encoder's "unknown" TLEN marker.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/tasks/play_length_patch.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}

// An ID3v2 tag of `major` version holding the given frames, then a few audio bytes.
Bytes Tag(int major, const std::vector<std::pair<std::string, Bytes>>& frames, int flags = 0,
          std::uint32_t claimedFrameSize = 0) {
  Bytes body;
  for (const auto& [id, data] : frames) {
    Append(body, id);
    // A nonzero claimedFrameSize replaces the real data size in the frame header, which builds a
    // frame that claims more bytes than the tag holds.
    const std::uint32_t size = claimedFrameSize ? claimedFrameSize : std::uint32_t(data.size());
    // Version 4 frame sizes are syncsafe, seven bits per byte; other versions use a plain 32-bit
    // big-endian size. For example, 200 becomes 0,0,1,72 syncsafe but 0,0,0,200 plain.
    if (major == 4)
      body.insert(body.end(), {std::uint8_t(size >> 21 & 0x7F), std::uint8_t(size >> 14 & 0x7F),
                               std::uint8_t(size >> 7 & 0x7F), std::uint8_t(size & 0x7F)});
    else
      body.insert(body.end(), {std::uint8_t(size >> 24), std::uint8_t(size >> 16),
                               std::uint8_t(size >> 8), std::uint8_t(size)});
    // The two zero bytes are the frame's flags.
    body.insert(body.end(), {0, 0});
    body.insert(body.end(), data.begin(), data.end());
  }
  body.insert(body.end(), 16, 0);  // padding
  // The tag header is "ID3", the major version, a zero revision and the flags byte; 0x80 there is
  // the unsynchronisation flag.
  Bytes tag = {'I', 'D', '3', std::uint8_t(major), 0, std::uint8_t(flags)};
  const auto n = std::uint32_t(body.size());
  // The tag size is always syncsafe and counts the frames and padding, not the ten header bytes.
  tag.insert(tag.end(), {std::uint8_t(n >> 21 & 0x7F), std::uint8_t(n >> 14 & 0x7F),
                         std::uint8_t(n >> 7 & 0x7F), std::uint8_t(n & 0x7F)});
  tag.insert(tag.end(), body.begin(), body.end());
  // These bytes after the tag begin an MPEG audio frame header.
  tag.insert(tag.end(), {0xFF, 0xFB, 0x90, 0x64});
  return tag;
}

// The first byte is the ID3 text encoding: 0 for ISO-8859-1, 1 for UTF-16, 3 for UTF-8.
Bytes Text(std::uint8_t encoding, const std::string& text) {
  Bytes b = {encoding};
  Append(b, text);
  return b;
}

TEST(PlayLengthPatch, RewritesOnlyTheUnknownMarkerInPlace) {
  const Bytes unknown = Text(0, "4294967295");
  const Bytes title = Text(0, "Title");
  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t ms;
    bool patched;
  } cases[] = {
      {"v2.3 after another frame", Tag(3, {{"TIT2", title}, {"TLEN", unknown}}), 123456, true},
      {"v2.4 syncsafe sizes", Tag(4, {{"TLEN", unknown}}), 5, true},
      {"utf-8 text with closing nul", Tag(4, {{"TLEN", Text(3, std::string("4294967295") + '\0')}}),
       7, true},
      {"a real length is kept", Tag(3, {{"TLEN", Text(0, "2000")}}), 7, false},
      {"utf-16 text is left alone", Tag(3, {{"TLEN", Text(1, "4294967295")}}), 7, false},
      {"no TLEN frame", Tag(3, {{"TIT2", title}}), 7, false},
      {"length too long for the digits", Tag(3, {{"TLEN", unknown}}), 12345678901ull, false},
      {"unsynchronised tag", Tag(3, {{"TLEN", unknown}}, 0x80), 7, false},
      {"frame claims more than the tag", Tag(3, {{"TLEN", unknown}}, 0, 0x7FFFFFF0), 7, false},
      {"ID3v2.2", Tag(2, {{"TLEN", unknown}}), 7, false},
      {"no tag at all", Bytes{0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0, 0, 0, 0, 0}, 7, false},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir / "out.mp3";
    // Every case overwrites the same file, so no case sees another's output.
    test::WriteFileBytes(path, c.file);
    EXPECT_EQ(PatchUnknownPlayLength(path.string(), c.ms), c.patched) << c.name;
    const Bytes after = test::ReadFileBytes(path);
    // A patch only overwrites bytes, so the size must not change.
    ASSERT_EQ(after.size(), c.file.size()) << c.name;
    Bytes expected = c.file;
    if (c.patched) {
      const std::string digits = std::to_string(c.ms);
      // The length is zero-padded to the marker's ten digits, e.g. 123456 gives "0000123456".
      const std::string padded = std::string(10 - digits.size(), '0') + digits;
      const std::string marker = "4294967295";
      // Each patched case holds the marker once, so the first match is the one rewritten.
      auto at = std::search(expected.begin(), expected.end(), marker.begin(), marker.end());
      ASSERT_NE(at, expected.end());
      std::copy(padded.begin(), padded.end(), at);
    }
    EXPECT_EQ(after, expected) << c.name;
  }
  // A file that cannot be opened reports no patch.
  EXPECT_FALSE(PatchUnknownPlayLength((dir / "missing.mp3").string(), 1));
}

}  // namespace
}  // namespace sundrel
