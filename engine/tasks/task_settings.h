// What the task bodies read of the user's settings: the job's snapshot of the few choices
// that decide how a cut, a join or an encoding is carried out. The full record, with its
// window-only and job-level choices, stays with the front ends; each field here keeps the
// meaning, type and default of the "Config.ini" key named beside it.
#pragma once

#include <cstdint>

namespace sundrel {

struct CTaskSettings {
  // ---- cutting ----
  // "Mode": cut mode: 0 time length, 1 equal count, 2 file size, 3 amplitude, 4 batch section
  std::int16_t cutMode = 0;
  std::uint32_t pieceLengthMs = 60000;  // "Length": piece length in ms (mode 0)
  std::int16_t pieceCount = 2;          // "Count": number of equal pieces (mode 1)
  double pieceSizeMb = 1.0;             // "Size": piece size in MB (mode 2)
  std::int16_t numberDigits = 3;        // "DigWidth": digits of section number and count

  // ---- amplitude scan (mode 3) ----
  double thresholdDb = -25.0;    // "Db": amplitude threshold, dB
  bool autoThreshold = false;    // "DbAuto": the scan chooses the threshold from the levels
  double silenceSeconds = 2.0;   // "Dur": seconds below the threshold that make a cut
  double minPieceSeconds = 0.0;  // "MinDur": minimum piece length, seconds
  bool deleteSilence = false;    // "DelSil": delete the quiet passages
  bool stopIfNoCutPoint = true;  // "Stop": stop when no cutting point is found

  // ---- joining ----
  // "JoiAskMe": 1 = the joined file goes to the output folder under the default name
  std::int16_t joinUseDefaultName = 1;
  std::uint32_t joinSilenceSeconds = 0;  // "JoiSilLen": seconds of silence between joined files
  bool writeCueSheet = false;            // "CueSheet": write a cue sheet beside each joined file
  // "Gapless": lossless Layer III pieces overlap by a few frames and carry LAME delay and
  // padding that make them play back exactly; the joiner leaves those frames out again
  bool gapless = false;

  // ---- every output ----
  std::int16_t whenOutputExists = 0;  // "FileExists": 0 rename, 1 overwrite, 2 stop
  bool alwaysWriteVBRHeader = true;   // "UpdateVBRHeader": always write a VBR header
  bool copyId3v1 = true;              // "ID3v1": copy ID3v1 tags to outputs
  bool copyId3v2 = true;              // "ID3v2": copy ID3v2 tags
  bool copyApe = true;                // "APE": copy APE tags
  bool copyLyrics3 = true;            // "Lyrics3": copy Lyrics3 tags

  // ---- encoder (lossy joins) ----
  std::int16_t encoderPreset = 11;      // "LameBits": encoder preset index (11 = CBR 128 kbps)
  std::int16_t encoderChannelMode = 0;  // "LameChannel": channel mode index (0 = automatic)
  std::int16_t encoderQuality = 9;      // "Quality": encoder quality index 0-9
};

}  // namespace sundrel
