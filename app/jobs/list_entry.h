// One row of the file list: an MPEG audio file, or one track of a cue sheet inside such a file,
// with its place, its stream properties and its tag texts. The loader fills an entry on its
// own thread and hands it to the list finished; from then on the list owns it. The job
// builders and the grouping read entries in row order. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/mpa/mpeg_layer.h"
#include "engine/tasks/source_check.h"

namespace sundrel {

// Values of `CListEntry::tagFlags`.
inline constexpr std::uint8_t kTagFlagID3v1 = 1;
inline constexpr std::uint8_t kTagFlagID3v2 = 2;
inline constexpr std::uint8_t kTagFlagAPE = 4;

// `CListEntry::entryKind` of every row that AddOneFile made (cue tracks included).
inline constexpr std::int8_t kEntryKindFile = 2;

struct CListEntry {
  // ---- place of the file ----
  std::string name;  // file name with its extension ("Name" column)
  std::string path;  // folder, ending in "/" ("Path" column); path + name is the full path

  // Size and modification time of the file when it was read: a job refuses a source that
  // has changed since (source_check.h). Not recorded for a file that could not be looked at.
  SourceStamp stamp;

  // ---- stream properties ----
  // The file cannot be opened or gives no usable audio format: the row shows "Unknown".
  bool unreadable = false;
  // Why, for the user: "not MPEG audio", "empty file (0 bytes)", "cannot be read (...)".
  std::string unreadableReason;
  std::int8_t entryKind = 0;         // 0 in a fresh row, kEntryKindFile once AddOneFile filled it
  std::uint8_t tagFlags = 0;         // kTagFlagID3v1 | kTagFlagID3v2 | kTagFlagAPE, as found
  std::uint8_t trackNumber = 0;      // number before "/" in the track text, or the whole text
  std::uint8_t trackTotal = 0;       // number after "/" in the track text, else 0
  std::int8_t mpegVersion = 0;       // 1 MPEG-1, 2 MPEG-2, 3 MPEG-2.5
  std::optional<MpegLayer> layer;    // none until the file was read
  std::int8_t bitrateMode = 0;       // 1 CBR, 2 VBR, 3 ABR
  std::int32_t samplesPerFrame = 0;  // 384, 1152, or 576 for MPEG-2/2.5 Layer III
  std::int32_t sampleRate = 0;       // Hz
  std::int32_t channels = 0;         // 1 or 2
  // Samples per frame x channels x frames: interleaved samples. A cue track: the track's.
  std::uint64_t totalSamples = 0;
  std::int32_t bitrate = 0;  // kbit/s; 0 when unknown
  double sizeMB = 0;         // file size / 1048576; 0 for cue tracks
  double duration = 0;       // seconds: totalSamples / (sampleRate x channels)
  // A file cut short: the seconds its VBR header claims, more than the frames present last
  // (duration). 0 for any other file.
  double headerDuration = 0;
  // Last write time of the file, seconds since the epoch ("Last Modified" column).
  std::int64_t lastWriteTime = 0;

  // ---- tag texts, as shown in the list ----
  std::string artist;
  std::string albumArtist;
  std::string album;
  std::string track;  // the track text as found, e.g. "3/12"
  std::string title;
  std::string genre;
  std::string date;
  std::string comment;
  // The tags found: "ID3v2.%d", "  APEv%d" and "  ID3v1" joined in this order ("Tag" column).
  std::string tagText;

  // ---- cue sheet tracks ----
  bool isCueTrack = false;
  std::uint64_t trackStartSample = 0;  // track start in interleaved samples
  std::string catalog;
  std::string albumWriter;
  std::string albumComposer;
  std::string albumArranger;
  std::string albumMessage;
  std::string writer;
  std::string composer;
  std::string arranger;
  std::string message;
  std::string discId;
  std::string upc;
  std::string isrc;

  // Hidden last column: the label of the row's group while the list is grouped.
  std::string groupLabel;

  std::string FullPath() const { return path + name; }
};

// Splits a track text at its first "/": "3/12" gives 3 and 12, "7" gives 7 and 0. Each part
// counts its leading decimal digits (after blanks); a part without digits counts 0, and a
// number past 255 counts 255.
void SplitTrackText(std::string_view text, std::uint8_t& number, std::uint8_t& total);

}  // namespace sundrel
