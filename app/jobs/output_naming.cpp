#include "app/jobs/output_naming.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace sundrel {

namespace {

// Marks kept in the text while the tokens are replaced: a folder separator, and the beginning
// and end of every value put in. No value ever holds one (AsText turns control characters
// into "_"), so a value can never turn into structure, and a name that is too long is cut in
// its values before the pattern's own text.
constexpr char kSeparatorMark = '\0';
constexpr char kValueBegin = '\x01';
constexpr char kValueEnd = '\x02';

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return std::string(text.substr(begin, end - begin));
}

// A value put into a name: a "/" or a control character cannot stand in it and becomes "_".
std::string AsText(std::string_view value) {
  std::string text(value);
  for (char& c : text) {
    if (c == '/' || IsControl(c))
      c = '_';
  }
  return text;
}

// `value` as text, between the value marks.
std::string Marked(std::string_view value) {
  std::string text(1, kValueBegin);
  text += AsText(value);
  text += kValueEnd;
  return text;
}

// Replaces every `token` in `text` with `value`, scanning on after each inserted value, so a
// value holding the token is not replaced again (a later step's token in it is).
void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

// The pattern with its folder separators marked: "\" (and "/", which the editor refuses but a
// pattern file may hold) become the mark, control characters "_".
std::string MarkSeparators(std::string_view pattern) {
  std::string text(pattern);
  for (char& c : text) {
    if (c == kChildFolderToken || c == '/')
      c = kSeparatorMark;
    else if (IsControl(c))
      c = '_';
  }
  return text;
}

// The file name before its last ".", "" without one.
std::string_view StemOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot);
}

// "[Source Filepath]": the folder without its leading "/" ("/home/u/Music/" gives
// "home/u/Music/"), each of its components a value, its separators marked.
std::string SourceFolderText(std::string_view folder) {
  while (!folder.empty() && folder.front() == '/')
    folder.remove_prefix(1);
  std::string text;
  for (;;) {
    const std::size_t slash = folder.find('/');
    text += Marked(folder.substr(0, slash));
    if (slash == std::string_view::npos)
      break;
    text += kSeparatorMark;
    folder.remove_prefix(slash + 1);
  }
  return text;
}

std::string FieldValue(const std::string& field, const ReplaceRules& rules, ReplaceRule empty) {
  return Marked(field.empty() ? rules[empty] : CleanFieldValue(field, rules));
}

std::string NumberValue(unsigned value, const char* format, const ReplaceRules& rules,
                        ReplaceRule zero) {
  if (value == 0)
    return Marked(rules[zero]);
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return Marked(text);
}

// Plain pattern text, with its section tokens as whole pieces.
void AddLiteral(std::string_view text, std::vector<NamePiece>& pieces) {
  const std::string_view tokens[] = {kSectionNumberToken, kSectionCountToken};
  while (!text.empty()) {
    std::size_t at = std::string_view::npos;
    std::string_view found;
    for (std::string_view token : tokens) {
      const std::size_t where = text.find(token);
      if (where < at) {
        at = where;
        found = token;
      }
    }
    if (at == std::string_view::npos) {
      pieces.push_back({std::string(text), NamePiece::kLiteral});
      return;
    }
    if (at > 0)
      pieces.push_back({std::string(text.substr(0, at)), NamePiece::kLiteral});
    pieces.push_back({std::string(found), NamePiece::kWhole});
    text.remove_prefix(at + found.size());
  }
}

// One component of the expanded text split into its pieces, the marks dropped. Values inside
// values (a tag holding a token) count as part of the outer value.
std::vector<NamePiece> ComponentPieces(std::string_view component) {
  std::vector<NamePiece> pieces;
  std::string run;
  int depth = 0;
  const auto flush = [&] {
    if (run.empty())
      return;
    if (depth > 0)
      pieces.push_back({run, NamePiece::kValue});
    else
      AddLiteral(run, pieces);
    run.clear();
  };
  for (char c : component) {
    if (c == kValueBegin || c == kValueEnd) {
      const int next = c == kValueBegin ? depth + 1 : (depth > 0 ? depth - 1 : 0);
      if ((next > 0) != (depth > 0))
        flush();
      depth = next;
    } else {
      run += c;
    }
  }
  flush();
  return pieces;
}

}  // namespace

ReplaceRules DefaultReplaceRules() {
  ReplaceRules rules;
  for (std::size_t i = 0; i < rules.size(); ++i)
    rules[i] = kDefaultReplaceRules[i];
  return rules;
}

std::string CleanFieldValue(std::string_view text, const ReplaceRules& rules) {
  std::string value(text);
  for (std::size_t rule = kRuleBackslash; rule <= kRuleColon; ++rule) {
    const char invalid[2] = {kInvalidNameCharacters[rule], '\0'};
    ReplaceAll(value, invalid, rules[rule]);
  }
  return AsText(Trim(value));
}

std::string CleanReplacementText(std::string_view text) {
  std::string value(text);
  for (char& c : value) {
    if (kInvalidNameCharacters.find(c) != std::string_view::npos)
      c = '_';
  }
  return AsText(Trim(value));
}

std::string FormatSectionValue(std::int64_t n, int digWidth) {
  return FormatPieceNumber(n, digWidth);
}

std::string ExpandPattern(const CListEntry& row, const std::string& pattern,
                          const CSettings& settings) {
  return ExpandPatternIn(row, pattern, settings, settings.cutOutputFolder);
}

std::string ExpandPatternIn(const CListEntry& row, const std::string& pattern,
                            const CSettings& settings, const std::string& folder) {
  const ReplaceRules& rules = settings.replaceRules;
  std::string text = MarkSeparators(pattern.empty() ? kDefaultPattern : pattern);

  ReplaceAll(text, kTokenSourceFilename, Marked(StemOf(row.name)));
  ReplaceAll(text, kTokenSourceFilepath, SourceFolderText(row.path));

  ReplaceAll(text, kTokenArtist, FieldValue(row.artist, rules, kRuleEmptyArtist));
  ReplaceAll(text, kTokenAlbumArtist, FieldValue(row.albumArtist, rules, kRuleEmptyAlbumArtist));
  ReplaceAll(text, kTokenAlbum, FieldValue(row.album, rules, kRuleEmptyAlbum));
  ReplaceAll(text, kTokenGenre, FieldValue(row.genre, rules, kRuleEmptyGenre));
  ReplaceAll(text, kTokenYear, FieldValue(row.date, rules, kRuleEmptyYear));
  ReplaceAll(text, kTokenTrackTitle, FieldValue(row.title, rules, kRuleEmptyTrackTitle));

  ReplaceAll(text, kTokenTrackNumberX,
             NumberValue(row.trackNumber, "%u", rules, kRuleTrackNumberX));
  ReplaceAll(text, kTokenTrackNumberXX,
             NumberValue(row.trackNumber, "%02u", rules, kRuleTrackNumberXX));
  ReplaceAll(text, kTokenTotalTracksX, NumberValue(row.trackTotal, "%u", rules, kRuleTotalTracksX));
  ReplaceAll(text, kTokenTotalTracksXX,
             NumberValue(row.trackTotal, "%02u", rules, kRuleTotalTracksXX));

  std::string path = folder;
  if (!path.empty() && path.back() != '/')
    path += '/';
  std::string_view rest = text;
  for (;;) {
    const std::size_t mark = rest.find(kSeparatorMark);
    std::vector<NamePiece> pieces = ComponentPieces(rest.substr(0, mark));
    if (mark == std::string_view::npos) {
      pieces.push_back({std::string(".") + kCutOutputExtension, NamePiece::kWhole});
      path += SafeComponent(std::move(pieces));
      return path;
    }
    path += SafeComponent(std::move(pieces));
    path += '/';
    rest.remove_prefix(mark + 1);
  }
}

bool OutputPathStaysInside(std::string_view path, std::string_view folder) {
  std::string prefix(folder);
  if (!prefix.empty() && prefix.back() != '/')
    prefix += '/';
  if (!path.starts_with(prefix) || path.size() == prefix.size())
    return false;
  std::string_view rest = path.substr(prefix.size());
  for (;;) {
    const std::size_t slash = rest.find('/');
    if (!IsSafeComponent(rest.substr(0, slash)))
      return false;
    if (slash == std::string_view::npos)
      return true;
    rest.remove_prefix(slash + 1);
  }
}

}  // namespace sundrel
