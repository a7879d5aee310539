/*
 * Writes cue-track texts and a corrected play length into a finished MPEG output with TagLib,
 * holding the TagLib write lock for the whole call. WriteOutputTags opens the file and fetches or
 * creates its ID3v2 tag. The WriteCueTexts overloads fill ID3v2 through its property map and ID3v1
 * through direct setters, and SetPlayLength replaces TLEN. Only the tag kinds that were touched
 * are saved, in the ID3v2 version the file already had.
 */
#include "app/jobs/output_tag_writer.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <cstdlib>

#include "app/jobs/list_entry.h"
#include "app/jobs/taglib_lock.h"

namespace sundrel {

namespace {

TagLib::String Utf8(const std::string& text) {
  return TagLib::String(text, TagLib::String::UTF8);
}

// The leading number of a date text ("1999-05-01" -> 1999), 0 when it has none.
unsigned int YearOf(const std::string& date) {
  return static_cast<unsigned int>(std::strtoul(date.c_str(), nullptr, 10));
}

// An empty value leaves the existing property alone, so a field the sheet leaves blank never
// erases what the output already carries.
void SetText(TagLib::PropertyMap& properties, const char* key, const std::string& value) {
  if (!value.empty())
    properties.replace(key, TagLib::StringList(Utf8(value)));
}

void WriteCueTexts(TagLib::ID3v2::Tag& tag, const CueTrackTags& cue) {
  // Through the property map, so every frame it does not name (pictures, private frames)
  // stays as it is.
  TagLib::PropertyMap properties = tag.properties();
  SetText(properties, "TITLE", cue.title);
  SetText(properties, "ARTIST", cue.performer);
  SetText(properties, "ALBUMARTIST", cue.albumArtist);
  SetText(properties, "ALBUM", cue.album);
  SetText(properties, "GENRE", cue.genre);
  SetText(properties, "DATE", cue.date);
  // This text is never empty, so the track number is always replaced, as "0/0" when the row has no
  // numbers.
  SetText(properties, "TRACKNUMBER", std::to_string(cue.number) + "/" + std::to_string(cue.total));
  tag.setProperties(properties);
}

void WriteCueTexts(TagLib::ID3v1::Tag& tag, const CueTrackTags& cue) {
  if (!cue.title.empty())
    tag.setTitle(Utf8(cue.title));
  if (!cue.performer.empty())
    tag.setArtist(Utf8(cue.performer));
  if (!cue.album.empty())
    tag.setAlbum(Utf8(cue.album));
  if (!cue.genre.empty())
    tag.setGenre(Utf8(cue.genre));
  if (!cue.date.empty())
    tag.setYear(YearOf(cue.date));
  // The track is set even when it is 0; ID3v1 holds only a number, so the total is dropped here.
  tag.setTrack(static_cast<unsigned int>(cue.number));
}

void SetPlayLength(TagLib::ID3v2::Tag& tag, std::uint64_t playMs) {
  // Old TLEN frames are removed first so the tag ends up with exactly one; addFrame passes
  // ownership of the new frame to the tag.
  tag.removeFrames("TLEN");
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TLEN", TagLib::String::Latin1);
  frame->setText(TagLib::String(std::to_string(playMs)));
  tag.addFrame(frame);
}

}  // namespace

CueTrackTags CueTrackTagsOf(const CListEntry& row) {
  CueTrackTags tags;
  tags.title = row.title;
  tags.performer = row.artist;
  tags.albumArtist = row.albumArtist;
  tags.album = row.album;
  tags.genre = row.genre;
  tags.date = row.date;
  tags.number = row.trackNumber;
  tags.total = row.trackTotal;
  return tags;
}

std::string WriteOutputTags(const std::string& path, const OutputTagEdit& edit) {
  if (!edit.cueTrack && !edit.playLengthStale)
    return {};
  const auto lock = LockTagLibForWriting();
  // The false argument skips reading audio properties, since only the tags are needed.
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid())
    return "not an MPEG audio file TagLib can write";

  const bool hadID3v2 = file.hasID3v2Tag();
  // A tag is created only when cue texts are to be written; a length-only edit on a file with no
  // ID3v2 tag leaves id3v2 null, which the play-length step checks for.
  TagLib::ID3v2::Tag* id3v2 = file.ID3v2Tag(edit.cueTrack.has_value());
  // The version is read before any edit: an existing 2.3 tag stays 2.3, while a new tag or any
  // other version is saved as 2.4.
  const auto version =
      hadID3v2 && id3v2->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
  int tags = 0;
  if (edit.cueTrack) {
    WriteCueTexts(*id3v2, *edit.cueTrack);
    tags |= TagLib::MPEG::File::ID3v2;
    if (edit.writeID3v1) {
      WriteCueTexts(*file.ID3v1Tag(true), *edit.cueTrack);
      tags |= TagLib::MPEG::File::ID3v1;
    }
  }
  if (edit.playLengthStale && id3v2 != nullptr) {
    SetPlayLength(*id3v2, edit.playMs);
    tags |= TagLib::MPEG::File::ID3v2;
  }
  // Nothing was touched, for example a stale length on a file without an ID3v2 tag: the file is
  // not saved, and the call counts as done.
  if (tags == 0)
    return {};
  // StripNone keeps tag kinds that are not in `tags` on disk, and DoNotDuplicate keeps save from
  // copying one tag's contents into another kind.
  if (!file.save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate))
    return "the tags could not be saved";
  return {};
}

}  // namespace sundrel
