/*
 * Turns a list entry into the text each column shows. ColumnText either returns a stored field as
 * it is or formats a figure: size, last-write time, duration, rate, channels, bitrate or the type
 * summary. The duration, frequency and channel columns show nothing for an unreadable row or one
 * without a rate and channel count. Every formatted text goes through a 64-byte buffer, and a
 * failed time conversion gives empty text. ListColumns supplies the header, alignment and width of
 * each column, kept in the order of the ListColumn values.
 */
#include "app/jobs/list_columns.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace sundrel {

const std::array<ListColumnInfo, kListColumnCount>& ListColumns() {
  // The table is built once, on the first call. It is indexed by column number, so its order must
  // follow ListColumn. The final entry, with an empty header and zero width, is the hidden group
  // column.
  static const std::array<ListColumnInfo, kListColumnCount> columns = {{
      {"Name", ColumnAlign::kLeft, 150},     {"Path", ColumnAlign::kLeft, 150},
      {"Type", ColumnAlign::kRight, 65},     {"Tag", ColumnAlign::kRight, 100},
      {"Artist", ColumnAlign::kLeft, 110},   {"Album Artist", ColumnAlign::kLeft, 110},
      {"Album", ColumnAlign::kLeft, 110},    {"Track", ColumnAlign::kRight, 85},
      {"Title", ColumnAlign::kLeft, 150},    {"Genre", ColumnAlign::kLeft, 70},
      {"Date", ColumnAlign::kRight, 65},     {"Comment", ColumnAlign::kLeft, 110},
      {"Size(MB)", ColumnAlign::kRight, 85}, {"Last Modified", ColumnAlign::kRight, 120},
      {"Duration", ColumnAlign::kRight, 88}, {"Frequency", ColumnAlign::kRight, 96},
      {"Channel", ColumnAlign::kRight, 88},  {"Bitrate", ColumnAlign::kRight, 88},
      {"", ColumnAlign::kRight, 0},
  }};
  return columns;
}

std::string FormatClock(std::uint64_t seconds) {
  char text[64];
  // Hours are not wrapped: 3725 seconds gives "01:02:05", and 360000 seconds gives "100:00:00".
  // Minutes and seconds are each taken modulo 60.
  std::snprintf(text, sizeof text, "%02llu:%02u:%02u",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

std::string FormatLastModified(std::int64_t secondsSinceEpoch) {
  const std::time_t time = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm local{};
  // localtime_r fills this local struct rather than a shared static one. A time it cannot convert
  // shows as empty text.
  if (localtime_r(&time, &local) == nullptr)
    return {};
  char text[64];
  // strftime returns 0 when the text does not fit the buffer, and that case also shows empty text.
  if (std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local) == 0)
    return {};
  return text;
}

std::string TypeText(const CListEntry& entry) {
  if (entry.unreadable)
    return "Unknown";
  std::string text;
  // Version codes 1, 2 and 3 name MPEG-1, MPEG-2 and MPEG-2.5; any other code adds nothing. Each
  // version and layer piece ends in two spaces, so a row with an unknown mode leaves those spaces
  // trailing.
  switch (entry.mpegVersion) {
    case 1:
      text += "MPEG-1  ";
      break;
    case 2:
      text += "MPEG-2  ";
      break;
    case 3:
      text += "MPEG-2.5  ";
      break;
    default:
      break;
  }
  if (entry.layer) {
    switch (*entry.layer) {
      case MpegLayer::kI:
        text += "Layer I  ";
        break;
      case MpegLayer::kII:
        text += "Layer II  ";
        break;
      case MpegLayer::kIII:
        text += "Layer III  ";
        break;
    }
  }
  switch (entry.bitrateMode) {
    case 1:
      text += "CBR";
      break;
    case 2:
      text += "VBR";
      break;
    case 3:
      text += "ABR";
      break;
    default:
      break;
  }
  return text;
}

namespace {

std::string Printf(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Printf(const char* format, long long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Rows that libmpg123 could read show their duration, rate and channels.
bool HasStreamFigures(const CListEntry& entry) {
  return !entry.unreadable && entry.sampleRate > 0 && entry.channels > 0;
}

}  // namespace

std::string ColumnText(const CListEntry& entry, ListColumn column) {
  switch (column) {
    case ListColumn::kName:
      return entry.name;
    case ListColumn::kPath:
      return entry.path;
    case ListColumn::kType:
      return TypeText(entry);
    case ListColumn::kTag:
      return entry.tagText;
    case ListColumn::kArtist:
      return entry.artist;
    case ListColumn::kAlbumArtist:
      return entry.albumArtist;
    case ListColumn::kAlbum:
      return entry.album;
    case ListColumn::kTrack:
      return entry.track;
    case ListColumn::kTitle:
      return entry.title;
    case ListColumn::kGenre:
      return entry.genre;
    case ListColumn::kDate:
      return entry.date;
    case ListColumn::kComment:
      return entry.comment;
    case ListColumn::kSize:
      return Printf("%.2f", entry.sizeMB);
    case ListColumn::kLastModified:
      return FormatLastModified(entry.lastWriteTime);
    case ListColumn::kDuration: {
      // Writing the test as !(duration >= 0.5) also rejects NaN. Anything under half a second
      // would round to 0 and shows nothing, while exactly 0.5 rounds up to "00:00:01".
      if (!HasStreamFigures(entry) || !(entry.duration >= 0.5))
        return {};
      return FormatClock(static_cast<std::uint64_t>(std::llround(entry.duration)));
    }
    case ListColumn::kFrequency:
      return HasStreamFigures(entry) ? Printf("%lld Hz", (long long)entry.sampleRate) : "";
    case ListColumn::kChannel:
      if (!HasStreamFigures(entry))
        return {};
      if (entry.channels == 1)
        return "1 (Mono)";
      if (entry.channels == 2)
        return "2 (Stereo)";
      return Printf("%lld", (long long)entry.channels);
    case ListColumn::kBitrate:
      // Unlike the stream columns, the bitrate does not depend on HasStreamFigures. Any nonzero
      // value is shown, even for an unreadable row.
      return entry.bitrate != 0 ? Printf("%lld kbps", (long long)entry.bitrate) : "";
    case ListColumn::kGroup:
      return entry.groupLabel;
  }
  return {};
}

}  // namespace sundrel
