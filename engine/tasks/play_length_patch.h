// The encoder reads its input from a pipe whose length is not known in advance, so the
// WAV header says "unknown" (0xFFFFFFFF data bytes) and LAME writes that number, as
// milliseconds, into the TLEN frame of the ID3v2 tag it puts in front of the output.
// Once the real length is known, the digits are replaced in place by the real play
// length, zero-padded to the same width, so the tag's size does not change.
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

}  // namespace sundrel
