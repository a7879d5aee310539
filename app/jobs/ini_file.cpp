/*
 * Keeps an INI file as a vector of parsed lines, each holding its raw text plus what ParseLine
 * found in it: a section name, or a key name and the byte range of its trimmed value. Lookups walk
 * from a section's first header to the next header and stop at the first matching key. Set builds
 * its new line as text and parses it like any line read from disk, so both kinds share one form.
 * Serialize writes each line's text back unchanged.
 */
#include "app/jobs/ini_file.h"

namespace sundrel {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsQuote(char c) {
  return c == '"' || c == '\'';
}

// True when reading `value` back would not give `value`: the reader trims blanks and removes
// one pair of enclosing quotes.
bool NeedsQuotes(std::string_view value) {
  // An empty value writes as "key=" and reads back empty, so it needs no quotes.
  if (value.empty())
    return false;
  if (kBlanks.find(value.front()) != std::string_view::npos ||
      kBlanks.find(value.back()) != std::string_view::npos) {
    return true;
  }
  // Example: the value 'x' with its single quotes would lose them when read, so it is written as
  // "'x'" and the reader strips only the outer pair.
  return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes)
    return text;
  // Since text is longer than maxBytes, text[maxBytes] exists and is the first byte past the
  // limit; a cut that steps back to 0 gives an empty result.
  std::size_t end = maxBytes;
  // Step back over continuation bytes (10xxxxxx) so that the cut falls before a lead byte.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    --end;
  return text.substr(0, end);
}

CIniFile::Line CIniFile::ParseLine(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string_view whole = line.text;
  const std::string_view trimmed = TrimBlanks(whole);
  if (!trimmed.empty() && trimmed.front() == '[') {
    const std::size_t close = trimmed.rfind(']');
    // Text after the last ']' is ignored, so "[a] ; note" names section "a".
    if (close != std::string_view::npos && close > 0) {
      line.header = true;
      line.name = TrimBlanks(trimmed.substr(1, close - 1));
      return line;
    }
    // "[" without "]" is not a header; like the platform, read it as a key line.
  }
  const std::size_t equals = whole.find('=');
  if (equals == std::string_view::npos)
    return line;
  line.isKey = true;
  line.name = TrimBlanks(whole.substr(0, equals));
  const std::string_view rest = whole.substr(equals + 1);
  const std::string_view value = TrimBlanks(rest);
  // Kept as indices into text rather than as views, so they stay right when the Line is moved or
  // copied. An empty value gets the empty range at the line's end.
  line.valueBegin =
      value.empty() ? whole.size() : static_cast<std::size_t>(value.data() - whole.data());
  line.valueEnd = line.valueBegin + value.size();
  return line;
}

CIniFile CIniFile::Parse(std::string_view bytes) {
  CIniFile file;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bytes.remove_prefix(3);
    file.byteOrderMark_ = true;
  }
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    // The last line need not end with '\n', and a final '\n' adds no empty line because the loop
    // stops once bytes is empty.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!text.empty() && text.back() == '\r')
      text.remove_suffix(1);
    file.lines_.push_back(ParseLine(std::string(text)));
  }
  return file;
}

std::size_t CIniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].header && EqualsIgnoreCase(lines_[i].name, section))
      return i;
  }
  return lines_.size();
}

std::size_t CIniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !lines_[i].header)
    ++i;
  return i;
}

std::optional<std::string> CIniFile::Get(std::string_view section, std::string_view key,
                                         std::size_t maxBytes) const {
  const std::size_t header = FindSection(section);
  if (header == lines_.size())
    return std::nullopt;
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const Line& line = lines_[i];
    if (!line.isKey || !EqualsIgnoreCase(line.name, key))
      continue;
    std::string_view value =
        std::string_view(line.text).substr(line.valueBegin, line.valueEnd - line.valueBegin);
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The cut at NUL comes after the quotes are removed, so a quoted value keeps only what
    // precedes its first NUL.
    value = value.substr(0, value.find('\0'));
    return std::string(CutUtf8(value, maxBytes));
  }
  return std::nullopt;
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  // The explicit length 3 puts the literal's NUL into the set, so the value ends at its first CR,
  // LF or NUL.
  value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
  std::string text(key);
  text += '=';
  if (NeedsQuotes(value)) {
    text += '"';
    text += value;
    text += '"';
  } else {
    text += value;
  }
  Line line = ParseLine(std::move(text));

  std::size_t header = FindSection(section);
  if (header == lines_.size()) {
    // A new section gets one empty line before it unless the file is empty or already ends in a
    // blank line.
    if (!lines_.empty() && !TrimBlanks(lines_.back().text).empty())
      lines_.push_back(Line{});
    lines_.push_back(ParseLine("[" + std::string(section) + "]"));
    lines_.push_back(std::move(line));
    return;
  }
  const std::size_t end = SectionEnd(header);
  std::size_t insertAt = header + 1;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].isKey && EqualsIgnoreCase(lines_[i].name, key)) {
      lines_[i] = std::move(line);
      return;
    }
    // insertAt follows the section's last non-blank line, so a new key goes before the blank lines
    // that separate the section from the next one.
    if (!TrimBlanks(lines_[i].text).empty())
      insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

std::string CIniFile::Serialize() const {
  std::string out = byteOrderMark_ ? "\xEF\xBB\xBF" : "";
  for (const Line& line : lines_) {
    out += line.text;
    out += '\n';
  }
  return out;
}

}  // namespace sundrel
