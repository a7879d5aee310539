// One source of a join task, filled by the join builder from a file-list entry.
#pragma once

#include <cstdint>
#include <string>

#include "engine/tasks/source_check.h"

namespace sundrel {

struct CFileToBeJoin {
  std::string path;               // the source file (UTF-8)
  std::int32_t sampleRate = 0;    // Hz
  std::int32_t channels = 0;      // 1 or 2
  std::uint64_t startSample = 0;  // section start, interleaved samples (0 = first frame)
  // Section length, interleaved samples: 0 for a whole file (to its last frame), the track
  // length for a cue-sheet track. Once the source is joined, the joiner sets it to what the
  // output holds of the source, and the cue sheet is written from that.
  std::uint64_t lengthSamples = 0;
  std::int32_t entryValue = 0;       // the list entry's kind; the lossy join passes it on
  std::int32_t samplesPerFrame = 0;  // 384, 576 or 1152
  std::string title;                 // TITLE of this source's track in the cue sheet
  std::string artist;                // PERFORMER of this source's track in the cue sheet
  SourceStamp stamp;                 // the file as the list read it; checked before joining
};

}  // namespace sundrel
