#include "app/jobs/list_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>

#include "app/jobs/natural_order.h"

namespace sundrel {

CSortKeys::CSortKeys() : keys_{SortKey{ListColumn::kName, true}} {}

CSortKeys::CSortKeys(const std::vector<SortKey>& keys) {
  for (const SortKey& key : keys) {
    if (keys_.size() == kMaxSortKeys)
      break;
    const bool known = std::any_of(keys_.begin(), keys_.end(),
                                   [&](const SortKey& k) { return k.column == key.column; });
    if (!known)
      keys_.push_back(key);
  }
}

void CSortKeys::Click(ListColumn column) {
  SortKey key{column, true};
  const auto found = std::find_if(keys_.begin(), keys_.end(),
                                  [&](const SortKey& k) { return k.column == column; });
  if (found != keys_.end()) {
    key.ascending = !found->ascending;
    keys_.erase(found);
  }
  keys_.insert(keys_.begin(), key);
  if (keys_.size() > kMaxSortKeys)
    keys_.resize(kMaxSortKeys);
}

namespace {

template <typename T>
int ThreeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The whole seconds the "Duration" cell shows; 0 for an empty cell.
std::uint64_t ShownSeconds(const CListEntry& entry) {
  if (entry.unreadable || entry.sampleRate <= 0 || entry.channels <= 0 || !(entry.duration >= 0.5))
    return 0;
  return static_cast<std::uint64_t>(std::llround(entry.duration));
}

// Cells that hold a field as it is, without formatting; nullptr for the others.
const std::string* StoredText(const CListEntry& entry, ListColumn column) {
  switch (column) {
    case ListColumn::kName:
      return &entry.name;
    case ListColumn::kPath:
      return &entry.path;
    case ListColumn::kTag:
      return &entry.tagText;
    case ListColumn::kArtist:
      return &entry.artist;
    case ListColumn::kAlbumArtist:
      return &entry.albumArtist;
    case ListColumn::kAlbum:
      return &entry.album;
    case ListColumn::kTitle:
      return &entry.title;
    case ListColumn::kGenre:
      return &entry.genre;
    case ListColumn::kDate:
      return &entry.date;
    case ListColumn::kComment:
      return &entry.comment;
    case ListColumn::kGroup:
      return &entry.groupLabel;
    default:
      return nullptr;
  }
}

// Names as a file manager lists them ("rel8" before "rel9" before "rel88"), and so the
// join order a sorted list gives. `folded`: texts that differ only in letter case or leading
// zeros are equal.
int CompareTexts(const std::string& a, const std::string& b, bool folded) {
  return folded ? CompareNaturalFolded(a, b) : CompareNatural(a, b);
}

int CompareColumnAs(const CListEntry& a, const CListEntry& b, ListColumn column, bool folded);

}  // namespace

int CompareColumn(const CListEntry& a, const CListEntry& b, ListColumn column) {
  return CompareColumnAs(a, b, column, false);
}

namespace {

int CompareColumnAs(const CListEntry& a, const CListEntry& b, ListColumn column, bool folded) {
  switch (column) {
    case ListColumn::kTrack: {
      const int byNumber = ThreeWay(a.trackNumber, b.trackNumber);
      return byNumber != 0 ? byNumber : ThreeWay(a.trackTotal, b.trackTotal);
    }
    case ListColumn::kSize:
      return ThreeWay(a.sizeMB, b.sizeMB);
    case ListColumn::kFrequency:
      return ThreeWay(a.sampleRate, b.sampleRate);
    case ListColumn::kChannel:
      return ThreeWay(a.channels, b.channels);
    case ListColumn::kBitrate:
      return ThreeWay(a.bitrate, b.bitrate);
    // The next two cells are fixed-width numbers whose text order is their time order; the
    // numbers compare the same without formatting a text per comparison, and keep durations
    // of 100 hours and more after the shorter ones.
    case ListColumn::kLastModified:
      return ThreeWay(a.lastWriteTime, b.lastWriteTime);
    case ListColumn::kDuration:
      return ThreeWay(ShownSeconds(a), ShownSeconds(b));
    default: {
      const std::string* textA = StoredText(a, column);
      const std::string* textB = StoredText(b, column);
      if (textA != nullptr && textB != nullptr)
        return CompareTexts(*textA, *textB, folded);
      return CompareTexts(ColumnText(a, column), ColumnText(b, column), folded);
    }
  }
}

}  // namespace

int CompareEntries(const CListEntry& a, const CListEntry& b, const CSortKeys& keys) {
  // Every key decides with its texts folded ("Abba" and "abba" alike) before the letter
  // case of the first key that has one is let decide, so that the order is total.
  for (bool folded : {true, false}) {
    for (const SortKey& key : keys.keys()) {
      const int order = CompareColumnAs(a, b, key.column, folded);
      if (order != 0)
        return keys.ascending() ? order : -order;
    }
  }
  return 0;
}

void SortEntries(std::vector<CListEntry>& entries, const CSortKeys& keys) {
  if (keys.empty() || entries.size() < 2)
    return;
  // Sort positions, then move each entry once: entries are large records.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return CompareEntries(entries[x], entries[y], keys) < 0;
  });
  std::vector<CListEntry> sorted;
  sorted.reserve(entries.size());
  for (std::size_t index : order)
    sorted.push_back(std::move(entries[index]));
  entries = std::move(sorted);
}

}  // namespace sundrel
