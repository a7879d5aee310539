/*
 * Reads the ID3v2, APE and ID3v1 tags of an MPEG file into a list entry. A tag counts only when it
 * is present and not empty. ReadTagTexts first records which tags there are in tagText and
 * tagFlags, then fills the columns from each tag in turn. Take writes only into columns that are
 * still empty, so for each column the earliest tag wins. The track text is split into number and
 * total last.
 */
#include "app/jobs/tag_texts.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <string>

namespace sundrel {

namespace {

// With ID3v2 title "A" and ID3v1 title "B", the column stays "A". to8Bit(true) gives UTF-8.
void Take(std::string& column, const TagLib::String& value) {
  if (column.empty() && !value.isEmpty())
    column = value.to8Bit(true);
}

// A zero track or year stands for an unset field and leaves the column empty.
void TakeNumber(std::string& column, unsigned value) {
  if (column.empty() && value != 0)
    column = std::to_string(value);
}

// Takes the text of the first frame with that id; a missing id or empty frame list gives an empty
// string, which Take ignores.
TagLib::String FrameText(const TagLib::ID3v2::Tag& tag, const char* id) {
  const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
  const auto found = frames.find(id);
  if (found == frames.end() || found->second.isEmpty())
    return {};
  return found->second.front()->toString();
}

TagLib::String ItemText(const TagLib::APE::Tag& tag, const char* key) {
  const TagLib::APE::ItemListMap& items = tag.itemListMap();
  const auto found = items.find(key);
  // A missing key gives an empty string.
  return found == items.end() ? TagLib::String() : found->second.toString();
}

// The first of two APE keys that holds text.
TagLib::String ItemText(const TagLib::APE::Tag& tag, const char* key, const char* otherKey) {
  const TagLib::String text = ItemText(tag, key);
  return text.isEmpty() ? ItemText(tag, otherKey) : text;
}

void TakeID3v2(const TagLib::ID3v2::Tag& tag, CListEntry& entry) {
  Take(entry.artist, FrameText(tag, "TPE1"));
  Take(entry.albumArtist, FrameText(tag, "TPE2"));
  Take(entry.album, FrameText(tag, "TALB"));
  Take(entry.track, FrameText(tag, "TRCK"));
  Take(entry.title, FrameText(tag, "TIT2"));
  Take(entry.genre, tag.genre());
  // TagLib turns the ID3v2.3 year and date frames into "TDRC" as it reads them.
  Take(entry.date, FrameText(tag, "TDRC"));
  Take(entry.comment, tag.comment());
}

void TakeAPE(const TagLib::APE::Tag& tag, CListEntry& entry) {
  Take(entry.artist, ItemText(tag, "ARTIST"));
  // Uses "ALBUMARTIST" only when "ALBUM ARTIST" is missing or empty.
  Take(entry.albumArtist, ItemText(tag, "ALBUM ARTIST", "ALBUMARTIST"));
  Take(entry.album, ItemText(tag, "ALBUM"));
  Take(entry.track, ItemText(tag, "TRACK", "TRACKNUMBER"));
  Take(entry.title, ItemText(tag, "TITLE"));
  Take(entry.genre, ItemText(tag, "GENRE"));
  Take(entry.date, ItemText(tag, "DATE", "YEAR"));
  Take(entry.comment, ItemText(tag, "COMMENT"));
}

void TakeID3v1(const TagLib::ID3v1::Tag& tag, CListEntry& entry) {
  Take(entry.artist, tag.artist());
  Take(entry.album, tag.album());
  // ID3v1 has no album-artist field, so that column comes only from ID3v2 or APE.
  TakeNumber(entry.track, tag.track());
  Take(entry.title, tag.title());
  Take(entry.genre, tag.genre());
  TakeNumber(entry.date, tag.year());
  Take(entry.comment, tag.comment());
}

}  // namespace

void ReadTagTexts(TagLib::MPEG::File& file, CListEntry& entry) {
  const TagLib::ID3v2::Tag* id3v2 =
      file.hasID3v2Tag() && !file.ID3v2Tag()->isEmpty() ? file.ID3v2Tag() : nullptr;
  const TagLib::APE::Tag* ape =
      file.hasAPETag() && !file.APETag()->isEmpty() ? file.APETag() : nullptr;
  const TagLib::ID3v1::Tag* id3v1 =
      file.hasID3v1Tag() && !file.ID3v1Tag()->isEmpty() ? file.ID3v1Tag() : nullptr;

  // Cleared first so that the flags and text describe only this file.
  entry.tagText.clear();
  entry.tagFlags = 0;
  if (id3v2 != nullptr) {
    // An ID3v2.4 tag plus ID3v1 gives "ID3v2.4  ID3v1".
    entry.tagText += "ID3v2." + std::to_string(id3v2->header()->majorVersion());
    entry.tagFlags |= kTagFlagID3v2;
  }
  if (ape != nullptr) {
    // The footer holds 1000 for APEv1 and 2000 for APEv2.
    const unsigned version = ape->footer() != nullptr ? ape->footer()->version() / 1000 : 0;
    entry.tagText += "  APEv" + std::to_string(version);
    entry.tagFlags |= kTagFlagAPE;
  }
  if (id3v1 != nullptr) {
    entry.tagText += "  ID3v1";
    entry.tagFlags |= kTagFlagID3v1;
  }

  // This order decides which tag's text wins each column.
  if (id3v2 != nullptr)
    TakeID3v2(*id3v2, entry);
  if (ape != nullptr)
    TakeAPE(*ape, entry);
  if (id3v1 != nullptr)
    TakeID3v1(*id3v1, entry);
  // Runs after all three tags, so the track text may come from any of them.
  SplitTrackText(entry.track, entry.trackNumber, entry.trackTotal);
}

}  // namespace sundrel
