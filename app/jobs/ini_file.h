// A plain INI file held in memory, read and edited the way the Windows private-profile
// functions treat one: section and key names match case-insensitively, the first section of a
// name and the first key of a name in it win, names and values are trimmed of white space,
// and one pair of matching quotes around a value is removed. Edits keep every other line of
// the file as it was, so keys this program does not know survive a save.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

class CIniFile {
 public:
  // Never fails: lines that are neither a section header nor "key=value" are kept but ignored.
  // A UTF-8 byte-order mark at the start is skipped.
  static CIniFile Parse(std::string_view bytes);

  // The value of `key` in `section`, or nothing when the section or the key is missing.
  // The value is cut at its first NUL byte and at `maxBytes` bytes (on a UTF-8 character
  // boundary), as a fixed-size read buffer would.
  std::optional<std::string> Get(std::string_view section, std::string_view key,
                                 std::size_t maxBytes = kMaxValueBytes) const;

  // Replaces the first `key` line of `section`, or adds one at the end of the section, adding
  // the section at the end of the file when it is missing. A value that would not read back
  // as written (blanks at either end, enclosing quotes) is written inside double quotes; a
  // line break ends the value, so one key can never write another.
  void Set(std::string_view section, std::string_view key, std::string_view value);

  // The file's text, lines ended with "\n".
  std::string Serialize() const;

  // Longest value Get returns by default: the longest path Linux accepts.
  static constexpr std::size_t kMaxValueBytes = 4095;

 private:
  struct Line {
    std::string text;  // the line as it stands in the file, without its line end
    bool header = false;
    std::string name;            // section name (header) or key name (key line); empty otherwise
    std::size_t valueBegin = 0;  // key lines: the trimmed value within `text`
    std::size_t valueEnd = 0;
    bool isKey = false;
  };

  static Line ParseLine(std::string text);
  // Index of the first header line of `section`, or lines_.size().
  std::size_t FindSection(std::string_view section) const;
  // One past the last line that belongs to the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const;

  std::vector<Line> lines_;
  // A byte-order mark read at the start is written back, so that what follows it (even a
  // second mark) keeps its meaning when the file is read again.
  bool byteOrderMark_ = false;
};

// ASCII case-insensitive equality, as section and key names compare.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// `text` without the white space (blank, tab, CR, LF, VT, FF) at both ends.
std::string_view TrimBlanks(std::string_view text);

// `text` cut to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace sundrel
