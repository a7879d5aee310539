// Reading one file for the list (AddOneFile): its place, size and time, its stream properties
// through libmpg123 and its tags and bitrate through TagLib. The reader owns the one libmpg123
// decoder handle that file loading uses; it belongs to the loader thread and is used by one
// thread at a time.
#pragma once

#include <filesystem>
#include <string>

#include "app/jobs/list_entry.h"

struct mpg123_handle_struct;

namespace sundrel {

class CFileInfoReader {
 public:
  // Initialises libmpg123 (once per process) and makes the decoder handle.
  CFileInfoReader();
  ~CFileInfoReader();
  CFileInfoReader(const CFileInfoReader&) = delete;
  CFileInfoReader& operator=(const CFileInfoReader&) = delete;

  // False when libmpg123 gave no handle; every file then reads as unreadable, and
  // `error()` says why.
  bool ok() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The entry for the file at `file`, as AddOneFile fills a new row. The length is the
  // stream's frame count as the cutter counts frames (stream_length.h): from its Xing, Info
  // or VBRI header, from the audio bytes between the tags when the stream has one bitrate,
  // else by walking every frame; `accurateLength` ("AccLen") walks every file. A file whose
  // LAME tag libmpg123 has read takes libmpg123's figure, which is that header's count; a
  // file that the stream layer cannot open keeps libmpg123's estimate. A file that cannot be
  // opened, that is empty, in which the stream layer finds no run of MPEG frames (a WAVE file of
  // PCM samples, a text file: "not MPEG audio"), or whose format libmpg123 cannot read ("Trouble
  // with mpg123: %s") gives an entry with `unreadable` set and the reason in
  // `unreadableReason`. Nothing is shown here: the loader tells all of a load's unreadable
  // files at once. The entry's stamp records the size and modification time of the file read.
  // Never throws for a bad file.
  CListEntry Read(const std::filesystem::path& file, bool accurateLength);

 private:
  mpg123_handle_struct* handle_ = nullptr;
  std::string error_;
};

// The list's bitrate from TagLib's figure: files of type "MP1" get it multiplied by 1.024 and
// rounded; 0 stays 0.
int ListBitrate(int taglibKbps, const std::string& upperExtension);

}  // namespace sundrel
