// Checks an output after it has been written: its frames are walked (headers only, no
// decoding) and compared with what its VBR frame says, so that a fault in planning or
// patching is reported instead of shipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/tasks/lame_tag_patch.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

struct COutputCheck {
  // Empty when the output agrees with its VBR frame (or has none); else what is wrong,
  // in one line, e.g. "frame count 120 in the Xing header, 118 frames in the file".
  std::optional<std::string> error;

  // What the walk found.
  VBRFrameKind vbrKind = VBRFrameKind::None;
  std::uint64_t vbrFrameLength = 0;
  std::uint64_t audioFrames = 0;  // frames after the VBR frame
  std::uint64_t audioBytes = 0;   // from the first audio frame to the end of the last one
};

// Walks `path` and compares its audio frame count and byte count with its Xing/Info or
// VBRI header (each only when the header holds it), the LAME music length and tag CRC
// when there is a LAME tag, and the Xing TOC (entries may differ by 1, see CTocBuilder).
// `vbriExtraBytes` is what the writer added to a VBRI byte count beyond the audio bytes.
// An output without any frame is an error; an output without a VBR frame is only walked.
// `lame`, when given (a gapless piece), is the encoder delay and padding its LAME tag must
// hold; an output without a LAME tag then fails too.
COutputCheck VerifyOutput(const std::string& path, std::uint64_t vbriExtraBytes = 0,
                          std::optional<LameDelayPadding> lame = std::nullopt);

}  // namespace sundrel
