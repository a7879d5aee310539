#include "app/jobs/path_components.h"

#include <algorithm>

namespace sundrel {

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t TotalSize(const std::vector<NamePiece>& pieces) {
  std::size_t size = 0;
  for (const NamePiece& piece : pieces)
    size += piece.text.size();
  return size;
}

// Cuts the pieces of `kind` down to one common length, the longest that takes at least
// `excess` bytes (or to nothing when even that falls short), so that two long values both
// keep a part instead of one of them vanishing. Returns the bytes taken.
std::size_t CutEvenly(std::vector<NamePiece>& pieces, NamePiece::Kind kind, std::size_t excess) {
  const auto takenAt = [&](std::size_t level) {
    std::size_t taken = 0;
    for (const NamePiece& piece : pieces) {
      if (piece.kind == kind && piece.text.size() > level)
        taken += piece.text.size() - level;
    }
    return taken;
  };
  std::size_t longest = 0;
  for (const NamePiece& piece : pieces) {
    if (piece.kind == kind)
      longest = std::max(longest, piece.text.size());
  }
  std::size_t level = 0;
  if (takenAt(0) >= excess) {
    // takenAt falls as the level rises: find the highest level that still takes enough.
    std::size_t high = longest;
    while (level < high) {
      const std::size_t middle = level + (high - level + 1) / 2;
      if (takenAt(middle) >= excess)
        level = middle;
      else
        high = middle - 1;
    }
  }
  std::size_t taken = 0;
  for (NamePiece& piece : pieces) {
    if (piece.kind != kind || piece.text.size() <= level)
      continue;
    const std::size_t keep = Utf8CutPoint(piece.text, level);
    taken += piece.text.size() - keep;
    piece.text.resize(keep);
  }
  return taken;
}

std::string Shorten(std::vector<NamePiece> pieces) {
  std::size_t excess = TotalSize(pieces) - kMaxNameBytes;
  for (NamePiece::Kind kind : {NamePiece::kValue, NamePiece::kLiteral}) {
    if (excess > 0)
      excess -= std::min(excess, CutEvenly(pieces, kind, excess));
  }
  std::string joined;
  for (const NamePiece& piece : pieces)
    joined += piece.text;
  if (excess == 0)
    return joined;
  // Nothing but whole pieces left: keep the last one (the extension) when it fits.
  const std::string last = pieces.empty() || pieces.back().kind != NamePiece::kWhole
                               ? std::string()
                               : pieces.back().text;
  if (!last.empty() && last.size() < kMaxNameBytes) {
    joined.resize(joined.size() - last.size());
    joined.resize(Utf8CutPoint(joined, kMaxNameBytes - last.size()));
    return joined + last;
  }
  joined.resize(Utf8CutPoint(joined, kMaxNameBytes));
  return joined;
}

}  // namespace

std::size_t Utf8CutPoint(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes)
    return text.size();
  // A UTF-8 character is at most four bytes: a lead byte and three continuation bytes.
  for (std::size_t cut = maxBytes; cut + 3 >= maxBytes; --cut) {
    if (!IsContinuationByte(text[cut]))
      return cut;
    if (cut == 0)
      break;
  }
  return maxBytes;
}

std::string SafeComponent(std::vector<NamePiece> pieces) {
  std::string component;
  if (TotalSize(pieces) > kMaxNameBytes) {
    component = Shorten(std::move(pieces));
  } else {
    for (const NamePiece& piece : pieces)
      component += piece.text;
  }
  if (component.empty() || component == "." || component == "..")
    return "_";
  return component;
}

bool IsSafeComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." &&
         component.size() <= kMaxNameBytes && component.find('\0') == std::string_view::npos &&
         component.find('/') == std::string_view::npos;
}

}  // namespace sundrel
