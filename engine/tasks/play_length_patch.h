// The TLEN frame (play length in milliseconds) of an output's ID3v2 tag, set to the output's
// own length after the output is written. The encoder reads its input from a pipe whose
// length is not known in advance, so the WAV header says "unknown" (0xFFFFFFFF data bytes)
// and LAME writes that number into the TLEN frame; a lossless cut or join copies the
// source's tag, whose TLEN holds the source's length. The digits are replaced in place,
// zero-padded to the same width, so the tag's size does not change.
#pragma once

#include <cstdint>
#include <string>

namespace sundrel {

// The text LAME writes for an unknown length.
inline constexpr const char* kUnknownPlayLengthText = "4294967295";

// Rewrites the TLEN frame of the ID3v2.3/2.4 tag at the start of `path` when it holds
// exactly kUnknownPlayLengthText (ISO-8859-1 or UTF-8 text) and `milliseconds` fits in as
// many digits. Tags with unsynchronisation or an extended header are left alone. Returns
// true when the frame was rewritten; false when there was nothing to do or the file could
// not be read or written.
bool PatchUnknownPlayLength(const std::string& path, std::uint64_t milliseconds);

enum class PlayLengthPatch {
  kPatched,     // the frame now holds the length
  kNoFrame,     // no ID3v2.3/2.4 tag, or no TLEN frame in it: nothing to do
  kNotInPlace,  // a TLEN frame whose text cannot take the length in place (too few digits,
                // UTF-16 text, unsynchronisation or an extended header): a tag writer must
                // rewrite the tag
  kFailed       // the file could not be read or written
};

// Rewrites the TLEN frame of the ID3v2.3/2.4 tag at the start of `path`, whatever it holds,
// with `milliseconds` zero-padded to the width of the frame's ISO-8859-1 or UTF-8 text.
PlayLengthPatch PatchPlayLength(const std::string& path, std::uint64_t milliseconds);

}  // namespace sundrel
