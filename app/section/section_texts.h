// The fixed texts of the section editor and the time formats it shows.
#pragma once

#include <cstdint>
#include <string>

namespace sundrel {

inline constexpr const char* kSectionErrorCaption = "Error!";
inline constexpr const char* kNonpositiveSectionMessage =
    "Invalid Cutting Section!\r\nNonpositive File Length!";
inline constexpr const char* kTooShortSectionMessage =
    "Too Short Section, The Minimium Length is 0.2 Sec!";
inline constexpr const char* kEmptyCuttingListMessage = "Empty Cutting List!";

// The section list's column titles, in column order.
inline constexpr const char* kSectionColumnTitles[6] = {
    "Starting Time", "End Time", "Duration", "Starting Sample", "End Sample", "Sample Length"};

// "hh:mm:ss.mmm" of a position in samples per channel: ms = s x 10 / samplesPer10ms + 0.5,
// truncated. Hours are not capped at 99.
std::string SectionTimeText(std::uint64_t samples, double samplesPer10ms);

// "hh:mm:ss.t" of a play position in tenths of a second.
std::string TenthsText(std::int64_t tenths);

}  // namespace sundrel
