// libmpg123 as a reference for what a decoder finds in a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace sundrel::test {

// The number of MPEG frames libmpg123 decodes in the file after a full scan
// (mpg123_scan, then mpg123_framelength); a Xing/Info frame is not counted. Empty when
// libmpg123 cannot open the file or finds no frame.
std::optional<std::int64_t> Mpg123FrameCount(const std::filesystem::path& file);

}  // namespace sundrel::test
