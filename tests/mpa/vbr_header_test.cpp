/*
 * Checks how the VBR header finders read the info header placed in the first audio frame: the
 * Xing/Info layout with its optional LAME tag, and the VBRI layout with its seek table. Crafted
 * files are built from zero-filled frames of known header and size, with the header bytes written
 * at a chosen offset and handed to the finders as a CMPAFrameRef. FindFixed checks the usual
 * place, while FindScanning searches the frame below file offset 3000. Tests compare every parsed
 * field, the offsets kept for patching, the seek interpolation and the errors thrown on cut data.
 * Encoded fixtures are checked against libmpg123's frame count and the LAME tag's own CRC, and
 * real files against known values.
 */
#include "engine/mpa/vbr_header.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mpa/lame_tag.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_frame.h"
#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tags.h"
#include "engine/mpa/vbri_header.h"
#include "engine/mpa/xing_header.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Crafted frames -----------------------------------------------------------------

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417-byte frames, side information 32.
constexpr std::uint8_t kStereoHeader[4] = {0xFF, 0xFB, 0x90, 0x00};
// The same with a CRC after the header.
constexpr std::uint8_t kStereoCrcHeader[4] = {0xFF, 0xFA, 0x90, 0x00};
// MPEG-2 Layer III, 64 kbit/s, 22050 Hz, mono: 208-byte frames, side information 9.
constexpr std::uint8_t kMpeg2MonoHeader[4] = {0xFF, 0xF3, 0x80, 0xC0};
// MPEG-1 Layer II, 192 kbit/s, 44100 Hz, stereo: 626-byte frames.
constexpr std::uint8_t kLayer2Header[4] = {0xFF, 0xFD, 0xA0, 0x00};
// The headers leave the padding bit clear, so 144 * 128000 / 44100 = 417.96 truncates to 417.
constexpr std::size_t kStereoFrame = 417;

// Overwrites bytes from `pos`, first growing the vector with zeros when the data would run past
// its end; empty data changes nothing.
void Put(Bytes& bytes, std::size_t pos, const Bytes& data) {
  if (bytes.size() < pos + data.size())
    bytes.resize(pos + data.size());
  std::copy(data.begin(), data.end(), bytes.begin() + pos);
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The lowest `count` bytes of `value`, most significant first; e.g. (576, 2) gives 0x02, 0x40.
Bytes BigEndian(std::uint32_t value, int count) {
  Bytes bytes;
  for (int i = count - 1; i >= 0; --i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// `count` zero-filled frames with the given header, starting at `pos` of `bytes`.
void PutFrames(Bytes& bytes, std::size_t pos, const std::uint8_t* header, std::size_t frameSize,
               int count) {
  // Frames are placed back to back, each one zero after its 4-byte header.
  for (int i = 0; i < count; ++i) {
    Bytes frame(frameSize, 0);
    std::memcpy(frame.data(), header, 4);
    Put(bytes, pos + i * frameSize, frame);
  }
}

// A Xing header with the fields its flags announce; the TOC is 2 * i.
Bytes Xing(const std::string& signature, std::uint32_t flags, std::uint32_t frames = 1000,
           std::uint32_t bytes = 25600, std::uint32_t quality = 57) {
  Bytes header = Text(signature) + BigEndian(flags, 4);
  auto append = [&header](const Bytes& more) {
    header.insert(header.end(), more.begin(), more.end());
  };
  // Fields appear only when their flag bit is set, in the order frames (1), bytes (2), TOC (4),
  // quality (8). With all four the header is 8 + 4 + 4 + 100 + 4 = 120 bytes, so one placed at 36
  // ends at 156.
  if (flags & 1)
    append(BigEndian(frames, 4));
  if (flags & 2)
    append(BigEndian(bytes, 4));
  if (flags & 4)
    for (int i = 0; i < 100; ++i)
      header.push_back(static_cast<std::uint8_t>(2 * i));
  if (flags & 8)
    append(BigEndian(quality, 4));
  return header;
}

// A long-form LAME tag (36 bytes) with recognisable field values.
Bytes LameLong(const std::string& text9) {
  // The text is cut or zero-padded to 9 bytes, so "LAME3.9" gets two zeros after it.
  Bytes tag = Text(text9);
  tag.resize(9, 0);
  tag.push_back(0x24);               // revision 2, VBR method 4
  tag.push_back(160);                // lowpass 16000 Hz
  tag.resize(20, 0);                 // peak, replay gain, flags
  tag.push_back(192);                // bitrate
  Put(tag, 21, {0x24, 0x01, 0x23});  // delay 0x240 = 576, padding 0x123 = 291
  Put(tag, 24, {0, 0, 0, 0});
  // Music length at byte 28, music CRC at 32 and tag CRC at 34, which makes the tag 36 bytes.
  Put(tag, 28, BigEndian(123456, 4));
  Put(tag, 32, BigEndian(0xBEEF, 2));
  Put(tag, 34, BigEndian(0xCAFE, 2));
  return tag;
}

// Frames of kStereoHeader with `header` placed at `at` inside the first frame.
Bytes StereoFile(std::size_t at, const Bytes& header, int frames = 4) {
  Bytes bytes;
  PutFrames(bytes, 0, kStereoHeader, kStereoFrame, frames);
  // The header overwrites frame bytes; placed at 36 it stays inside the first 417-byte frame.
  Put(bytes, at, header);
  return bytes;
}

CMPAFrameRef FrameAt(CMPAStream& stream, std::uint64_t offset) {
  // The frame as found at `offset` in `stream`; the finders take this reference rather than a bare
  // offset.
  return CMPAFrameRef(&stream, offset, false, true, false, nullptr);
}

template <class T>
const T* As(const std::unique_ptr<CVBRHeader>& header) {
  return dynamic_cast<const T*>(header.get());
}

// ---- Xing / Info ------------------------------------------------------------------

TEST(XingHeaderTest, AllFlagsReadEveryField) {
  // The signature sits at 36, after the 4-byte frame header and 32 bytes of side information.
  Bytes bytes = StereoFile(36, Xing("Xing", 0x0F, 1000, 25600, 57));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  const CXINGHeader* xing = As<CXINGHeader>(header);
  ASSERT_NE(xing, nullptr);
  EXPECT_EQ(xing->signature, "Xing");
  EXPECT_FALSE(xing->IsInfo());
  EXPECT_EQ(xing->stream, &stream);
  EXPECT_EQ(xing->headerOffset, 36u);
  EXPECT_EQ(xing->flags, 0x0Fu);
  EXPECT_EQ(xing->frames, 1000u);
  EXPECT_EQ(xing->bytes, 25600u);
  EXPECT_EQ(xing->quality, 57u);
  ASSERT_EQ(xing->seekEntries, 100u);
  ASSERT_EQ(xing->seekTable.size(), 100u);
  // TOC entry i is 2 * i, so entry 0 is 0 and entry 99 is 198.
  EXPECT_EQ(xing->seekTable[0], 0u);
  EXPECT_EQ(xing->seekTable[99], 198u);
  // The bytes at 156 are zero, so no LAME tag is read there.
  EXPECT_EQ(xing->lameTag, nullptr);
  // Patch positions point at the fields just read.
  EXPECT_EQ(xing->FlagsOffset(), 40u);
  EXPECT_EQ(xing->framesOffset, 44u);
  EXPECT_EQ(xing->bytesOffset, 48u);
  EXPECT_EQ(xing->tocOffset, 52u);
  EXPECT_EQ(xing->qualityOffset, 152u);
}

TEST(XingHeaderTest, ClearFlagsLeaveFieldsAbsent) {
  // Flags 3 announce only the frame and byte counts.
  Bytes bytes = StereoFile(36, Xing("Info", 0x03, 77, 5000));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  const CXINGHeader* xing = As<CXINGHeader>(header);
  ASSERT_NE(xing, nullptr);
  EXPECT_TRUE(xing->IsInfo());
  EXPECT_EQ(xing->frames, 77u);
  EXPECT_EQ(xing->bytes, 5000u);
  // Fields whose flag is clear read as zero or empty, and their patch offsets are absent.
  EXPECT_EQ(xing->quality, 0u);
  EXPECT_EQ(xing->seekEntries, 0u);
  EXPECT_TRUE(xing->seekTable.empty());
  EXPECT_FALSE(xing->HasToc());
  EXPECT_EQ(xing->framesOffset, 44u);
  EXPECT_EQ(xing->bytesOffset, 48u);
  EXPECT_FALSE(xing->tocOffset.has_value());
  EXPECT_FALSE(xing->qualityOffset.has_value());
  // Without a TOC the position is a straight proportion of the bytes.
  EXPECT_EQ(xing->SeekPosition(50), 2500u);
}

TEST(XingHeaderTest, SeekPositionInterpolatesTheToc) {
  Bytes bytes = StereoFile(36, Xing("Xing", 0x0F, 1000, 25600));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  ASSERT_NE(header, nullptr);
  // TOC entry i is 2 * i; the last interval runs up to 256.
  struct {
    // A position is the interpolated TOC value times 25600 / 256 = 100. So 50% reads entry 50 =
    // 100 and gives 10000, and 50.5% lies half way from 100 to 102 and gives 10100. 99.5% lies
    // half way from 198 to 256 and gives 22700.
    float percent;
    std::uint32_t position;
  } cases[] = {
      {0, 0},         {50, 10000},  {50.5f, 10100}, {98, 19600}, {99, 19800},
      {99.5f, 22700}, {100, 25600}, {150, 25600},   {-3, 0},
  };
  // Percentages outside 0 to 100 are clamped: 150 gives the full 25600 and -3 gives 0.
  for (const auto& c : cases)
    EXPECT_EQ(header->SeekPosition(c.percent), c.position) << c.percent;
}

TEST(XingHeaderTest, SignatureOutsideTheFixedPlaceNeedsTheScanningFinder) {
  // CRC-protected frame: the header sits 2 bytes after the side information.
  Bytes bytes;
  // In CRC-protected frames the 2-byte CRC after the header shifts the side information, so the
  // signature lands at 38.
  PutFrames(bytes, 0, kStereoCrcHeader, kStereoFrame, 3);
  Put(bytes, 38, Xing("Xing", 0x03));
  CMPAMemoryStream stream(bytes);
  CMPAFrameRef frame = FrameAt(stream, 0);
  // FindFixed misses a header at 38 for this frame, while the scanning finder reaches it.
  EXPECT_EQ(CVBRHeader::FindFixed(frame), nullptr);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindScanning(frame);
  ASSERT_NE(As<CXINGHeader>(header), nullptr);
  EXPECT_EQ(header->headerOffset, 38u);
}

TEST(XingHeaderTest, ScanningStopsAtFileOffset3000) {
  // The signature sits at frame + 38; the frame's offset decides whether it lies below
  // file offset 3000.
  struct {
    // 2961 + 38 = 2999 is still found and 2962 + 38 = 3000 is not, so the signature must start
    // below 3000.
    std::size_t frameOffset;
    bool found;
  } cases[] = {{0, true}, {2000, true}, {2961, true}, {2962, false}, {4000, false}};
  for (const auto& c : cases) {
    // Zero bytes in front make the frame start exactly at frameOffset.
    Bytes bytes(c.frameOffset, 0);
    PutFrames(bytes, c.frameOffset, kStereoCrcHeader, kStereoFrame, 2);
    Put(bytes, c.frameOffset + 38, Xing("Info", 0x0F));
    CMPAMemoryStream stream(bytes);
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindScanning(FrameAt(stream, c.frameOffset));
    EXPECT_EQ(header != nullptr, c.found) << c.frameOffset;
  }
}

TEST(XingHeaderTest, ScanningDoesNotLeaveTheFrame) {
  // A signature in the second frame's data is not the first frame's header.
  Bytes bytes = StereoFile(kStereoFrame + 100, Xing("Xing", 0x0F));
  // The signature sits at 517, inside the second frame that begins at 417.
  CMPAMemoryStream stream(bytes);
  EXPECT_EQ(CVBRHeader::FindScanning(FrameAt(stream, 0)), nullptr);
  // A signature straddling the frame's end neither.
  bytes = StereoFile(kStereoFrame - 2, Xing("Xing", 0x0F));
  // At 415 only the first 2 signature bytes lie within the 417-byte frame.
  CMPAMemoryStream straddling(bytes);
  EXPECT_EQ(CVBRHeader::FindScanning(FrameAt(straddling, 0)), nullptr);
}

TEST(XingHeaderTest, FieldsPastTheEndAreAnIncompleteHeader) {
  // Each cut leaves the signature but loses part of the announced fields.
  for (std::size_t keep : {44, 47, 52, 100, 155}) {
    // One frame whose full Xing header ends at 156. A cut at 44 keeps only signature and flags,
    // and 47 cuts the frames field. 52 drops the whole TOC, 100 half of it, and 155 the last
    // quality byte.
    Bytes bytes = StereoFile(36, Xing("Xing", 0x0F), 1);
    bytes.resize(keep);
    CMPAMemoryStream stream(bytes, "cut.mp3");
    Bytes full = StereoFile(36, Xing("Xing", 0x0F), 1);
    CMPAMemoryStream fullStream(full);
    // The frame is taken from the uncut data, so only the header read meets the cut.
    CMPAFrameRef frame = FrameAt(fullStream, 0);
    frame.stream = &stream;  // the frame as found before the file was cut
    try {
      CVBRHeader::FindFixed(frame);
      ADD_FAILURE() << "no exception at " << keep;
    } catch (const CMPAException& e) {
      EXPECT_EQ(e.GetErrorID(), CMPAException::IncompleteVBRHeader) << keep;
      // The error names the stream the read failed on.
      EXPECT_EQ(e.GetFileName(), "cut.mp3");
    }
  }
}

TEST(XingHeaderTest, NothingAtEitherPlace) {
  // Plain frames with nothing written into them.
  Bytes bytes = StereoFile(0, {});
  CMPAMemoryStream stream(bytes);
  CMPAFrameRef frame = FrameAt(stream, 0);
  EXPECT_EQ(CVBRHeader::FindFixed(frame), nullptr);
  EXPECT_EQ(CVBRHeader::FindScanning(frame), nullptr);
}

// ---- LAME tag ---------------------------------------------------------------------

TEST(LameTagTest, LongFormFrom390) {
  // The full Xing header at 36 ends at 156, where the LAME tag follows.
  Bytes bytes = StereoFile(36, Xing("Info", 0x0F));
  Put(bytes, 156, LameLong("LAME3.90."));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  const CXINGHeader* xing = As<CXINGHeader>(header);
  ASSERT_NE(xing, nullptr);
  ASSERT_NE(xing->lameTag, nullptr);
  const CLAMETag& lame = *xing->lameTag;
  EXPECT_EQ(lame.GetEncoder(), "LAME3.90");  // the trailing "." is dropped
  EXPECT_EQ(lame.GetName(), "LAME");
  EXPECT_TRUE(lame.IsAppended());
  // The length is 0 even though the tag covers 36 bytes of the frame.
  EXPECT_EQ(lame.GetLength(), 0u);
  EXPECT_EQ(lame.GetOffset(), 156u);
  EXPECT_FLOAT_EQ(lame.GetVersion(), 3.9f);
  EXPECT_EQ(lame.GetMajorVersion(), 3);
  EXPECT_EQ(lame.GetMinorVersion(), 90);
  EXPECT_FALSE(lame.IsOldFormat());
  EXPECT_EQ(lame.GetRevision(), 2);
  EXPECT_EQ(lame.GetVBRMethod(), 4);
  EXPECT_EQ(lame.GetLowpass(), 16000u);
  EXPECT_EQ(lame.GetBitrate(), 192);
  ASSERT_TRUE(lame.HasExtendedFields());
  EXPECT_EQ(lame.GetEncoderDelay(), 576u);
  EXPECT_EQ(lame.GetEncoderPadding(), 291u);
  EXPECT_EQ(lame.GetMusicLength(), 123456u);
  EXPECT_EQ(lame.GetMusicCRC(), 0xBEEF);
  EXPECT_EQ(lame.GetTagCRC(), 0xCAFE);
  // Patch offsets from the tag at 156: delay and padding at +21, music length at +28, music CRC at
  // +32 and tag CRC at +34.
  EXPECT_EQ(lame.DelayPaddingOffset(), 177u);
  EXPECT_EQ(lame.MusicLengthOffset(), 184u);
  EXPECT_EQ(lame.MusicCRCOffset(), 188u);
  EXPECT_EQ(lame.TagCRCOffset(), 190u);
}

TEST(LameTagTest, VersionDecidesTheForm) {
  using namespace std::string_literals;
  // Texts before 3.90, and texts with no number to parse, give the old form: the encoder text
  // takes up to 20 bytes with trailing zeros dropped, and no lowpass or extended fields are read.
  // From 3.90 on the text is 9 bytes and the long-form fields follow.
  struct {
    std::string text;
    bool oldFormat;
    // The encoder comes back as UTF-8, so the Latin-1 byte 0xE9 turns into 0xC3 0xA9.
    std::string encoder;
    int major;
    int minor;
  } cases[] = {
      {"LAME3.88 (beta)\0\0\0\0\0"s, true, "LAME3.88 (beta)", 3, 88},
      {"LAME3.89\xE9 Latin-1 \0\0"s, true, "LAME3.89\xC3\xA9 Latin-1 ", 3, 89},
      {"LAME3.99r", false, "LAME3.99r", 3, 99},
      {"LAME3.100", false, "LAME3.100", 3, 100},  // after 3.99, not 3.1
      {"LAME3.93 ", false, "LAME3.93 ", 3, 93},
      {"LAMEx.yz\0"s, true, "LAMEx.yz", 0, 0},  // no number: only the text
  };
  for (const auto& c : cases) {
    Bytes bytes(10, 0);
    Put(bytes, 10, LameLong("LAME3.99r"));
    // The case text overwrites the start of a complete 3.99 long form, so new-form cases still
    // find the lowpass of 16000 after it.
    Put(bytes, 10, Bytes(c.text.begin(), c.text.end()));
    CMPAMemoryStream stream(bytes);
    // Read takes the stream and the tag's offset directly, with no Xing header involved.
    std::unique_ptr<CLAMETag> lame = CLAMETag::Read(&stream, 10);
    EXPECT_EQ(lame->IsOldFormat(), c.oldFormat) << c.encoder;
    EXPECT_EQ(lame->GetEncoder(), c.encoder);
    EXPECT_EQ(lame->GetMajorVersion(), c.major) << c.encoder;
    EXPECT_EQ(lame->GetMinorVersion(), c.minor) << c.encoder;
    if (c.oldFormat) {
      EXPECT_EQ(lame->GetLowpass(), 0u);
      EXPECT_FALSE(lame->HasExtendedFields());
    } else {
      EXPECT_EQ(lame->GetLowpass(), 16000u);
    }
  }
}

TEST(LameTagTest, ShortTextIsAnInvalidArgumentButKeepsTheXingHeader) {
  Bytes bytes = StereoFile(36, Xing("Xing", 0x0F));
  Bytes lame = LameLong("LAME3.9");  // 7 characters, then zeros
  Put(bytes, 156, lame);
  CMPAMemoryStream stream(bytes);
  // Read rejects a 7-character version text with std::invalid_argument.
  EXPECT_THROW(CLAMETag::Read(&stream, 156), std::invalid_argument);

  // The finder absorbs that failure: the Xing header is kept and only its LAME tag is left out.
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  const CXINGHeader* xing = As<CXINGHeader>(header);
  ASSERT_NE(xing, nullptr);
  EXPECT_EQ(xing->frames, 1000u);
  EXPECT_EQ(xing->lameTag, nullptr);
}

TEST(LameTagTest, TagCutShortByTheEndOfFile) {
  // One 417-byte frame with the LAME tag from 156 to 192.
  Bytes full = StereoFile(36, Xing("Xing", 0x0F), 1);
  Put(full, 156, LameLong("LAME3.99r"));
  struct {
    // A keep of 176 ends the data before byte 21 of the tag, so no tag is read. 177 keeps bytes 0
    // to 20 and gives a tag without extended fields, and 192 keeps all 36 bytes.
    std::size_t keep;
    bool lame;
    bool extended;
  } cases[] = {{160, false, false}, {176, false, false}, {177, true, false}, {192, true, true}};
  for (const auto& c : cases) {
    Bytes bytes(full.begin(), full.begin() + c.keep);
    CMPAMemoryStream stream(bytes);
    // Read at 36 directly: a LAME tag cut short by the data's end is dropped or shortened, and no
    // error is raised.
    std::unique_ptr<CXINGHeader> xing = CXINGHeader::Read(&stream, 36);
    ASSERT_EQ(xing->lameTag != nullptr, c.lame) << c.keep;
    if (c.lame) {
      EXPECT_EQ(xing->lameTag->HasExtendedFields(), c.extended) << c.keep;
    }
  }
}

// ---- VBRI -------------------------------------------------------------------------

struct VBRIFields {
  // The defaults make a valid header with 4 entries; each test changes only the fields it needs.
  std::uint32_t frames = 1532;  // 40 s at 1152 samples / 44100 Hz
  std::uint32_t bytes = 4000;
  std::uint16_t entries = 4;
  std::uint16_t entrySize = 2;
  std::uint16_t framesPerEntry = 10;
  std::vector<std::uint32_t> table = {1000, 1000, 1000, 1000};
};

Bytes VBRI(const VBRIFields& f) {
  // 26 bytes of fields: signature, version 1, delay 576, quality 75, bytes, frames, entry count
  // minus one, table scale 1, entry size and frames per entry. The table follows at 36 + 26 = 62.
  Bytes header = Text("VBRI") + BigEndian(1, 2) + BigEndian(576, 2) + BigEndian(75, 2) +
                 BigEndian(f.bytes, 4) + BigEndian(f.frames, 4) +
                 BigEndian(static_cast<std::uint16_t>(f.entries - 1), 2) + BigEndian(1, 2) +
                 BigEndian(f.entrySize, 2) + BigEndian(f.framesPerEntry, 2);
  for (std::uint32_t entry : f.table) {
    // Each entry is written in exactly entrySize bytes, so values too wide for it lose their high
    // bytes.
    Bytes value = BigEndian(entry, f.entrySize);
    header.insert(header.end(), value.begin(), value.end());
  }
  return header;
}

TEST(VBRIHeaderTest, ReadsEveryField) {
  VBRIFields fields;
  fields.table = {100, 200, 300, 400};
  Bytes bytes = StereoFile(36, VBRI(fields));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  const CVBRIHeader* vbri = As<CVBRIHeader>(header);
  ASSERT_NE(vbri, nullptr);
  EXPECT_EQ(vbri->headerOffset, 36u);
  EXPECT_EQ(vbri->version, 1);
  EXPECT_FLOAT_EQ(vbri->encoderDelay, 576.0f);
  EXPECT_EQ(vbri->quality, 75u);
  EXPECT_EQ(vbri->bytes, 4000u);
  EXPECT_EQ(vbri->frames, 1532u);
  EXPECT_EQ(vbri->tableScale, 1);
  EXPECT_EQ(vbri->entrySize, 2);
  EXPECT_EQ(vbri->framesPerEntry, 10);
  EXPECT_EQ(vbri->seekEntries, 4u);
  EXPECT_EQ(vbri->seekTable, (std::vector<std::uint32_t>{100, 200, 300, 400}));
  // 1532 frames * 1152 samples / 44100 Hz = 40.02 s, which gives 40 whole seconds.
  EXPECT_EQ(vbri->lengthSeconds, 40u);
  // Bytes at 36 + 10, frames at 36 + 14 and the table at 36 + 26.
  EXPECT_EQ(vbri->BytesOffset(), 46u);
  EXPECT_EQ(vbri->FramesOffset(), 50u);
  EXPECT_EQ(vbri->TableOffset(), 62u);
  // Entry 0 covers 0-10 s, entry 1 10-20 s: 15 s is half way through entry 1.
  EXPECT_EQ(vbri->SeekPosition(37.5f), 200u);
}

TEST(VBRIHeaderTest, EveryEntrySize) {
  for (std::uint16_t size = 1; size <= 4; ++size) {
    VBRIFields fields;
    fields.entrySize = size;
    // The largest values test each width: 253, 65533 and 16777213, and for 4 bytes 0x89ABCDEF with
    // its top bit set.
    std::uint32_t big = size == 4 ? 0x89ABCDEFu : (1u << (8 * size)) - 3;
    fields.table = {1, big, 0, 7};
    Bytes bytes = StereoFile(36, VBRI(fields));
    CMPAMemoryStream stream(bytes);
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
    ASSERT_NE(header, nullptr) << size;
    EXPECT_EQ(header->seekTable, (std::vector<std::uint32_t>{1, big, 0, 7})) << size;
  }
}

TEST(VBRIHeaderTest, InvalidEntrySizeIsNoHeader) {
  // Widths 0, 5 and 0xFFFF lie outside 1 to 4; the table stays empty so the builder writes no
  // entries of that width.
  for (std::uint16_t size : {0, 5, 0xFFFF}) {
    VBRIFields fields;
    fields.entrySize = size;
    fields.table.clear();
    Bytes bytes = StereoFile(36, VBRI(fields));
    CMPAMemoryStream stream(bytes);
    EXPECT_EQ(CVBRHeader::FindFixed(FrameAt(stream, 0)), nullptr) << size;
  }
}

TEST(VBRIHeaderTest, TablePastTheEndIsAnIncompleteHeader) {
  VBRIFields fields;
  fields.entries = 0xFFFF;  // 65536 entries announced, 4 present
  fields.entrySize = 4;
  // A single 417-byte frame, far shorter than the announced table.
  Bytes bytes = StereoFile(36, VBRI(fields), 1);
  CMPAMemoryStream stream(bytes);
  try {
    CVBRHeader::FindFixed(FrameAt(stream, 0));
    FAIL() << "no exception";
  } catch (const CMPAException& e) {
    EXPECT_EQ(e.GetErrorID(), CMPAException::IncompleteVBRHeader);
  }
  // Fields cut short as well.
  bytes.resize(36 + 20);
  // Cutting at 36 + 20 keeps only 20 of the 26 field bytes.
  CMPAMemoryStream cut(bytes);
  Bytes whole = StereoFile(36, VBRI(VBRIFields{}), 1);
  CMPAMemoryStream wholeStream(whole);
  // The frame comes from the whole data but is read through the cut stream, as in the Xing test.
  CMPAFrameRef frame = FrameAt(wholeStream, 0);
  frame.stream = &cut;
  EXPECT_THROW(CVBRHeader::FindFixed(frame), CMPAException);
}

TEST(VBRIHeaderTest, SeekPositionWalksTheTableByTime) {
  VBRIFields fields;  // 4 entries of 1000 bytes, 10 s each
  Bytes bytes = StereoFile(36, VBRI(fields));
  CMPAMemoryStream stream(bytes);
  std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
  ASSERT_NE(header, nullptr);
  struct {
    // A percent of the 40 s length picks a time, then the table is walked. 25% is 10 s, one whole
    // entry, giving 1000, and 37.5% is 15 s, half of the second entry, giving 1500. Values beyond
    // 100 or below 0 clamp to 4000 and 0.
    float percent;
    std::uint32_t position;
  } cases[] = {{0, 0}, {25, 1000}, {37.5f, 1500}, {50, 2000}, {100, 4000}, {120, 4000}, {-1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(header->SeekPosition(c.percent), c.position) << c.percent;
}

TEST(VBRIHeaderTest, SeekPositionWithoutLengthOrFrameStep) {
  VBRIFields noFrames;
  noFrames.frames = 0;  // no playing time: nothing to walk
  VBRIFields noStep;
  noStep.framesPerEntry = 0;  // whole entries only
  for (const VBRIFields& fields : {noFrames, noStep}) {
    Bytes bytes = StereoFile(36, VBRI(fields));
    CMPAMemoryStream stream(bytes);
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 0));
    ASSERT_NE(header, nullptr);
    // Only the bound is checked: with either field zero the position must still stay within the
    // 4000 bytes.
    for (float p : {0.0f, 33.0f, 100.0f})
      EXPECT_LE(header->SeekPosition(p), 4000u) << p;
  }
}

TEST(VBRIHeaderTest, AlwaysAt36WhateverTheFrame) {
  // Frame kinds other than plain MPEG-1 stereo; the VBRI header is placed at 36 in each of them.
  struct {
    const std::uint8_t* header;
    std::size_t frameSize;
  } cases[] = {{kMpeg2MonoHeader, 208}, {kLayer2Header, 626}, {kStereoCrcHeader, 417}};
  for (const auto& c : cases) {
    Bytes bytes;
    PutFrames(bytes, 0, c.header, c.frameSize, 2);
    Put(bytes, 36, VBRI(VBRIFields{}));
    CMPAMemoryStream stream(bytes);
    CMPAFrameRef frame = FrameAt(stream, 0);
    // Both finders must find the VBRI header at 36.
    for (auto finder : {&CVBRHeader::FindFixed, &CVBRHeader::FindScanning}) {
      std::unique_ptr<CVBRHeader> header = finder(frame);
      ASSERT_NE(As<CVBRIHeader>(header), nullptr) << c.frameSize;
      EXPECT_EQ(header->headerOffset, 36u);
    }
  }
}

// ---- Encoded fixtures -----------------------------------------------------------

// Frames that libmpg123 counts when it reads the whole file, leaving out an info frame.
long CountFrames(const std::filesystem::path& path) {
  // Initialises the library before any handle is created.
  mpg123_init();
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(mpg123_open(handle, path.c_str()), MPG123_OK);
  // mpg123_scan reads the whole stream, so the length that follows is counted rather than
  // estimated.
  EXPECT_EQ(mpg123_scan(handle), MPG123_OK);
  off_t frames = mpg123_framelength(handle);
  mpg123_close(handle);
  mpg123_delete(handle);
  return static_cast<long>(frames);
}

// CRC-16 as LAME computes it for its tag (reflected polynomial 0xA001, start 0).
std::uint16_t LameCrc(const std::uint8_t* data, std::size_t count) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Bitwise, least significant bit first: each of the 8 shifts xors in 0xA001 when the bit
    // shifted out is 1.
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

struct FixtureCase {
  test::Fixture fixture;
  const char* signature;   // empty: no header
  std::uint32_t position;  // of the signature inside the frame
};

class VBRFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(VBRFixtureTest, HeaderMatchesTheEncodedFile) {
  const FixtureCase& c = GetParam();
  std::filesystem::path path = test::GetFixture(c.fixture);
  Bytes bytes = test::ReadFileBytes(path);
  CMPAMemoryStream stream(bytes, path.string());
  CTags tags(&stream);
  // The first frame starts at the audio range's start, after any leading tags.
  CMPAFrameRef frame = FrameAt(stream, tags.GetBegin());
  std::unique_ptr<CVBRHeader> fixed = CVBRHeader::FindFixed(frame);
  std::unique_ptr<CVBRHeader> scanned = CVBRHeader::FindScanning(frame);
  // The fixture without a header must give null from both finders.
  if (std::string(c.signature).empty()) {
    EXPECT_EQ(fixed, nullptr);
    EXPECT_EQ(scanned, nullptr);
    return;
  }
  const CXINGHeader* xing = As<CXINGHeader>(fixed);
  ASSERT_NE(xing, nullptr);
  ASSERT_NE(scanned, nullptr);
  // Both finders must agree on where the header is.
  EXPECT_EQ(scanned->headerOffset, fixed->headerOffset);
  EXPECT_EQ(xing->signature, c.signature);
  // The place inside the frame is 36 for MPEG-1, 21 for MPEG-2 stereo and 13 for MPEG-2 mono; the
  // CRC-protected fixture still has it at 36.
  EXPECT_EQ(xing->headerOffset - frame.offset, c.position);
  EXPECT_EQ(xing->flags, 0x0Fu);
  // The frame count must equal the frames libmpg123 counts, which leave out the info frame.
  EXPECT_EQ(static_cast<long>(xing->frames), CountFrames(path));
  // File size minus leading tags minus trailing tags, i.e. GetEnd - GetBegin.
  EXPECT_EQ(xing->bytes, bytes.size() - tags.GetBegin() - (bytes.size() - tags.GetEnd()));
  // The TOC climbs from the start to the end of the stream.
  EXPECT_EQ(xing->SeekPosition(0), 0u);
  EXPECT_EQ(xing->SeekPosition(100), xing->bytes);
  std::uint32_t previous = 0;
  // Quarter-percent steps from 0 to 100; each position must be at least the one before it.
  for (float p = 0; p <= 100; p += 0.25f) {
    std::uint32_t position = xing->SeekPosition(p);
    EXPECT_GE(position, previous) << p;
    previous = position;
  }

  ASSERT_NE(xing->lameTag, nullptr);
  const CLAMETag& lame = *xing->lameTag;
  EXPECT_EQ(lame.GetOffset(), xing->headerOffset + CXINGHeader::kLameTagPos);
  EXPECT_EQ(lame.GetEncoder().substr(0, 4), "LAME");
  EXPECT_FALSE(lame.IsOldFormat());
  // Version 3.90 or later, the versions that write the long form.
  EXPECT_GE(lame.GetMajorVersion() * 1000 + lame.GetMinorVersion(), 3090);
  EXPECT_GT(lame.GetLowpass(), 0u);
  ASSERT_TRUE(lame.HasExtendedFields());
  EXPECT_EQ(lame.GetMusicLength(), xing->bytes);
  EXPECT_GT(lame.GetEncoderDelay(), 0u);
  // The tag's CRC covers the frame up to the CRC field: the offsets are the real ones.
  std::uint64_t crcPos = lame.TagCRCOffset();
  // The CRC runs from the frame's first byte up to the CRC field; a match shows that TagCRCOffset
  // points at the real field.
  EXPECT_EQ(LameCrc(bytes.data() + frame.offset, crcPos - frame.offset), lame.GetTagCRC());
}

INSTANTIATE_TEST_SUITE_P(
    Lame, VBRFixtureTest,
    ::testing::Values(FixtureCase{test::Fixture::kMpeg1L3Cbr128Stereo, "Info", 36},
                      FixtureCase{test::Fixture::kMpeg1L3VbrStereo, "Xing", 36},
                      FixtureCase{test::Fixture::kMpeg2L3VbrStereo, "Xing", 21},
                      FixtureCase{test::Fixture::kMpeg2L3Cbr64Mono, "Info", 13},
                      FixtureCase{test::Fixture::kMpeg1L3CrcStereo, "Info", 36},
                      FixtureCase{test::Fixture::kMpeg1L3Cbr128NoTag, "", 0}),
    [](const auto& info) {
      // The test name is the fixture's file name up to its first dot.
      std::string name = test::FixtureName(info.param.fixture);
      return name.substr(0, name.find('.'));
    });

// ---- Real files -------------------------------------------------------------------------

Bytes Corpus(const char* path) {
  // Reads a whole file from the corpus directory.
  return test::ReadFileBytes(test::CorpusDir() / path);
}

TEST(VBRCorpusTest, FraunhoferVBRI) {
  struct {
    const char* path;
    std::uint64_t frame;
    std::uint32_t frames, bytes, seekEntries, framesPerEntry, lengthSeconds;
  } cases[] = {
      {"taglib/rare_frames.mp3", 1007, 8506, 6478737, 133, 64, 222},
      {"node-taglib-sharp/sample_props_vbri.mp3", 0, 118, 17880, 118, 1, 3},
  };
  for (const auto& c : cases) {
    CMPAMemoryStream stream(Corpus(c.path));
    // The VBRI header sits at frame + 36, as in the crafted cases.
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, c.frame));
    const CVBRIHeader* vbri = As<CVBRIHeader>(header);
    ASSERT_NE(vbri, nullptr) << c.path;
    EXPECT_EQ(vbri->headerOffset, c.frame + 36);
    EXPECT_EQ(vbri->version, 1);
    EXPECT_EQ(vbri->entrySize, 2);
    EXPECT_EQ(vbri->frames, c.frames);
    EXPECT_EQ(vbri->bytes, c.bytes);
    EXPECT_EQ(vbri->seekEntries, c.seekEntries);
    EXPECT_EQ(vbri->framesPerEntry, c.framesPerEntry);
    EXPECT_EQ(vbri->lengthSeconds, c.lengthSeconds);
    EXPECT_EQ(vbri->SeekPosition(0), 0u);
    std::uint32_t previous = 0;
    // Whole-percent steps; positions must never fall as the percentage grows.
    for (float p = 0; p <= 100; p += 1) {
      std::uint32_t position = vbri->SeekPosition(p);
      EXPECT_GE(position, previous) << c.path << " " << p;
      previous = position;
    }
  }
}

TEST(VBRCorpusTest, XingAndLameFromOtherEncoders) {
  struct {
    const char* path;
    std::uint64_t frame;
    std::uint32_t position;
    const char* signature;
    std::uint32_t frames, bytes;
    const char* encoder;
    // Only the last case turns it off.
    bool crcIntact = true;
  } cases[] = {
      {"mutagen/silence-44-s-mpeg2.mp3", 0, 21, "Xing", 157, 8568, "LAME3.98r"},
      {"mutagen/silence-44-s-mpeg25.mp3", 0, 21, "Xing", 80, 4464, "LAME3.98r"},
      // CRC bit set, but the encoder put the header where a frame without CRC has it.
      {"mutagen/apev2-lyricsv2.mp3", 1280, 36, "Info", 8076, 5063783, "LAME3.93 "},
      {"tinytag/vbr8.mp3", 0, 13, "Xing", 128, 9504, "LAME3.100"},
      {"taglib/lame_cbr.mp3", 208, 21, "Info", 72243, 15097520, "LAME3.99r"},
      {"taglib/garbage.mp3", 2255, 21, "Info", 72243, 15097520, "LAME3.99r"},
      {"taglib/mpeg2.mp3", 0, 13, "Xing", 206232, 16878342, "LAME3.96r"},
      {"mp3agic/obsolete.mp3", 247202, 36, "Xing", 7289, 5369580, "LAME3.97 "},
      {"mutagen/lame-peak.mp3", 0, 36, "Info", 4, 2088, "LAME3.99r"},
      // Flags cleared by hand after encoding: the tag CRC no longer matches.
      {"minimp3/l3-nonstandard-vbrtag-noframes.bit", 0, 36, "Info", 0, 0, "LAME3.100", false},
  };
  for (const auto& c : cases) {
    Bytes bytes = Corpus(c.path);
    CMPAMemoryStream stream(bytes);
    CMPAFrameRef frame = FrameAt(stream, c.frame);
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(frame);
    const CXINGHeader* xing = As<CXINGHeader>(header);
    ASSERT_NE(xing, nullptr) << c.path;
    // The header's file offset is the frame offset plus its place in the frame.
    EXPECT_EQ(xing->headerOffset, c.frame + c.position) << c.path;
    EXPECT_EQ(xing->signature, c.signature) << c.path;
    EXPECT_EQ(xing->frames, c.frames) << c.path;
    EXPECT_EQ(xing->bytes, c.bytes) << c.path;
    ASSERT_NE(xing->lameTag, nullptr) << c.path;
    EXPECT_EQ(xing->lameTag->GetEncoder(), c.encoder);
    EXPECT_FALSE(xing->lameTag->IsOldFormat()) << c.path;
    ASSERT_TRUE(xing->lameTag->HasExtendedFields()) << c.path;
    // CRC from the frame's first byte up to the tag CRC field.
    if (c.crcIntact) {
      std::uint64_t crcPos = xing->lameTag->TagCRCOffset();
      EXPECT_EQ(LameCrc(bytes.data() + c.frame, crcPos - c.frame), xing->lameTag->GetTagCRC())
          << c.path;
    }
  }
}

TEST(VBRCorpusTest, DamagedOrMissingHeaders) {
  {
    // The TOC announced by the flags runs past the 104-byte file.
    CMPAMemoryStream stream(Corpus("minimp3/l3-nonstandard-vbrtag-oob-read.bit"));
    // A read past the data's end throws instead of returning a partial header.
    EXPECT_THROW(CVBRHeader::FindFixed(FrameAt(stream, 0)), CMPAException);
  }
  {
    // Frame count 0 with a TOC: still read, and seeking stays inside the bytes.
    CMPAMemoryStream stream(Corpus("mutagen/bad-xing.mp3"));
    // CTags gives the first frame's offset, after the leading tags.
    CTags tags(&stream);
    ASSERT_EQ(tags.GetBegin(), 1582u);
    std::unique_ptr<CVBRHeader> header = CVBRHeader::FindFixed(FrameAt(stream, 1582));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frames, 0u);
    EXPECT_EQ(header->bytes, 2939346u);
    // With no frame count, seeking must still stay within the byte count.
    EXPECT_LE(header->SeekPosition(100), header->bytes);
  }
  {
    // No header in the first frame; a decoy signature far later is not looked at.
    CMPAMemoryStream stream(Corpus("taglib/xing.mp3"));
    CMPAFrameRef frame = FrameAt(stream, 0);
    EXPECT_EQ(CVBRHeader::FindFixed(frame), nullptr);
    // Neither finder reports a header; the scanning one does not reach the later signature.
    EXPECT_EQ(CVBRHeader::FindScanning(frame), nullptr);
  }
}

}  // namespace
}  // namespace sundrel
