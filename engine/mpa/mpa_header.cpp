/*
 * Parses a 4-byte MPEG audio frame header into CMPAHeader fields through lookup tables. It rejects
 * reserved and forbidden values and derives the frame length, side information size and VBR tag
 * offset. TryParse reports why it rejected a header through an optional error pointer, while the
 * constructor throws that reason instead. IsCompatibleWith compares the fields that the frame
 * search requires neighbouring frames to share.
 */
#include "engine/mpa/mpa_header.h"

namespace sundrel {

namespace {

// kbit/s by [lsf * 3 + layer][bitrate index]; index 0 is free format, 15 is forbidden.
constexpr int kBitrates[6][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 Layer II
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 Layer III
};

// Hz by [versionIndex][rate index]; the reserved version row is never used.
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000},   // MPEG-2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
};

// By [lsf][MpegLayerIndex].
constexpr int kSamplesPerFrame[2][3] = {{384, 1152, 1152}, {384, 1152, 576}};
// With MPEG-1 Layer III at 128000 bit/s and 44100 Hz: 144 * 128000 / 44100 = 417 after truncation,
// and 418 with padding.
constexpr std::uint32_t kLengthCoefficient[2][3] = {{12, 144, 144}, {12, 144, 72}};
constexpr std::uint32_t kSlotSize[3] = {4, 1, 1};

// By [lsf][single channel].
constexpr std::uint32_t kSideInfoSize[2][2] = {{32, 17}, {17, 9}};

// MPEG-1 Layer II: which bitrate indexes a mode may use.
enum Allowed : std::uint8_t { kNone = 0, kMono = 1, kStereo = 2, kBoth = kMono | kStereo };
// Indexed by bitrate index and used only for MPEG-1 Layer II. Index 0 is never reached, because
// free format is rejected first.
constexpr std::uint8_t kLayer2Allowed[15] = {kNone, kMono,   kMono,   kMono,   kBoth,
                                             kMono, kBoth,   kBoth,   kBoth,   kBoth,
                                             kBoth, kStereo, kStereo, kStereo, kStereo};

// bitrate is in bit/s, and stereo halves it to a per-channel rate. A stereo 192000 gives 96, so
// table 1, or table 0 at 48000 Hz. A mono 64000 gives table 0.
std::uint16_t Layer2AllocationTable(int bitrate, int sampleRate, bool singleChannel) {
  int perChannel = bitrate / 1000;
  if (!singleChannel)
    perChannel /= 2;
  switch (perChannel) {
    case 32:
    case 48:
      return sampleRate == 32000 ? 3 : 2;
    case 96:
    case 112:
    case 128:
    case 160:
    case 192:
      return sampleRate == 48000 ? 0 : 1;
    default:  // 56, 64, 80 and anything else
      return 0;
  }
}

}  // namespace

std::optional<CMPAHeader> CMPAHeader::TryParse(const std::uint8_t* b,
                                               CMPAException::ErrorID* error) noexcept {
  auto reject = [error](CMPAException::ErrorID id) -> std::optional<CMPAHeader> {
    if (error)
      *error = id;
    return std::nullopt;
  };

  CMPAHeader h;
  h.versionIndex = (b[1] >> 3) & 0x03;
  // Version bits 1 are reserved. 0, 2 and 3 index the MPEG-2.5, MPEG-2 and MPEG-1 rows of
  // kSampleRates.
  if (h.versionIndex == 1)
    return reject(CMPAException::HeaderCorrupt);
  // lsf is set for MPEG-2 and MPEG-2.5 and selects the second row of the per-lsf tables.
  h.lsf = h.versionIndex != 3;

  const std::optional<MpegLayer> layer = MpegLayerFromHeaderBits((b[1] >> 1) & 0x03);
  if (!layer)
    return reject(CMPAException::HeaderCorrupt);
  h.layer = *layer;
  // A cleared protection bit means a CRC follows the header, which vbrTagOffset counts.
  h.crcProtected = (b[1] & 0x01) == 0;

  const int bitrateIndex = b[2] >> 4;
  if (bitrateIndex == 15)
    return reject(CMPAException::HeaderCorrupt);
  // Free format gets its own error, so callers can tell it from damage.
  if (bitrateIndex == 0)
    return reject(CMPAException::FreeBitrate);
  const std::size_t column = MpegLayerIndex(h.layer);
  // MPEG-1 uses rows 0-2 and MPEG-2/2.5 rows 3-5, for example 3 + column for a lower-rate layer.
  const std::size_t row = (h.lsf ? 3 : 0) + column;
  h.bitrate = kBitrates[row][bitrateIndex] * 1000;

  const int rateIndex = (b[2] >> 2) & 0x03;
  // Rate index 3 is reserved.
  if (rateIndex == 3)
    return reject(CMPAException::HeaderCorrupt);
  h.sampleRate = kSampleRates[h.versionIndex][rateIndex];

  h.padding = (b[2] >> 1) & 0x01;
  h.samplesPerFrame = kSamplesPerFrame[h.lsf][column];
  h.privateBit = (b[2] & 0x01) != 0;

  h.channelMode = b[3] >> 6;
  h.modeExtension = static_cast<std::uint8_t>((b[3] >> 4) & 0x03);
  // In joint stereo, mode extension 0 to 3 gives bounds 4, 8, 12, 16 (extension 2 gives 12). Every
  // other mode gives 32.
  h.intensityBound =
      h.channelMode == 1 ? static_cast<std::uint16_t>((h.modeExtension + 1) * 4) : 32;

  h.copyright = (b[3] & 0x08) != 0;
  h.original = (b[3] & 0x04) != 0;
  h.emphasis = b[3] & 0x03;
  // Emphasis 2 is reserved.
  if (h.emphasis == 2)
    return reject(CMPAException::HeaderCorrupt);

  if (h.layer == MpegLayer::kII) {
    if (h.lsf) {
      // MPEG-2/2.5 Layer II always uses table 4. MPEG-1 also checks the bitrate against the
      // channel mode.
      h.allocationTable = 4;
    } else {
      const std::uint8_t needed = h.IsSingleChannel() ? kMono : kStereo;
      // For example, mono at index 11 (224 kbit/s) and stereo at index 1 (32 kbit/s) are both
      // rejected.
      if ((kLayer2Allowed[bitrateIndex] & needed) == 0)
        return reject(CMPAException::HeaderCorrupt);
      h.allocationTable = Layer2AllocationTable(h.bitrate, h.sampleRate, h.IsSingleChannel());
    }
  }
  return h;
}

CMPAHeader::CMPAHeader(const std::uint8_t* bytes4, const std::string& fileName) {
  CMPAException::ErrorID error = CMPAException::HeaderCorrupt;
  // The default matters only if TryParse fails without setting the error.
  std::optional<CMPAHeader> parsed = TryParse(bytes4, &error);
  if (!parsed)
    throw CMPAException(error, fileName);
  *this = *parsed;
}

std::uint32_t CMPAHeader::frameLength() const {
  const std::size_t column = MpegLayerIndex(layer);
  const std::uint32_t coefficient = kLengthCoefficient[lsf][column];
  // The division truncates before padding is added, so fractional slots are dropped.
  const auto slots =
      coefficient * static_cast<std::uint32_t>(bitrate) / static_cast<std::uint32_t>(sampleRate) +
      static_cast<std::uint32_t>(padding);
  return slots * kSlotSize[column];
}

std::uint32_t CMPAHeader::sideInfoSize() const {
  // MPEG-1 gives 32 bytes for stereo and 17 for single channel; MPEG-2/2.5 gives 17 and 9.
  return kSideInfoSize[lsf][IsSingleChannel()];
}

std::uint32_t CMPAHeader::vbrTagOffset() const {
  // MPEG-1 stereo without CRC gives 4 + 32 = 36, and 38 with CRC.
  return 4 + (crcProtected ? 2 : 0) + sideInfoSize();
}

bool CMPAHeader::IsCompatibleWith(const CMPAHeader& other) const {
  // Bitrate and padding are left out, so VBR frames still match one another.
  return versionIndex == other.versionIndex && layer == other.layer &&
         sampleRate == other.sampleRate && IsSingleChannel() == other.IsSingleChannel() &&
         emphasis == other.emphasis;
}

const char* CMPAHeader::VersionText() const {
  switch (versionIndex) {
    case 3:
      return "MPEG 1";
    case 2:
      return "MPEG 2";
    case 0:
      return "MPEG 2.5";
    default:
      // Reserved version 1 gives an empty text.
      return "";
  }
}

const char* CMPAHeader::LayerText() const {
  static constexpr const char* kTexts[] = {"Layer I", "Layer II", "Layer III"};
  const std::size_t index = MpegLayerIndex(layer);
  return index < 3 ? kTexts[index] : "";
}

const char* CMPAHeader::ChannelModeText() const {
  static constexpr const char* kTexts[] = {"Stereo", "Joint Stereo", "Dual Channel",
                                           "Single Channel"};
  // Out-of-range values give an empty text instead of indexing past the table.
  return channelMode >= 0 && channelMode < 4 ? kTexts[channelMode] : "";
}

const char* CMPAHeader::EmphasisText() const {
  // Reserved emphasis 2 maps to an empty text.
  static constexpr const char* kTexts[] = {"None", "50/15ms", "", "CCIT J.17"};
  return emphasis >= 0 && emphasis < 4 ? kTexts[emphasis] : "";
}

}  // namespace sundrel
