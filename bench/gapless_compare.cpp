// Measures how exactly a set of pieces, decoded one after the other, plays back a source:
// the samples lost, doubled or wrong where one piece ends and the next begins.
//
//   gapless_compare [--each] <source> <piece>...
//
// The source and every piece are decoded with libmpg123 in gapless mode (its default: a
// LAME tag's encoder delay and padding are removed), to signed 16-bit samples. A "sample"
// below is one sample instant: the values of all channels at one moment.
//
// Placing the pieces. Piece k is put at the offset o(k) of the source where it plays: where
// a stretch of the piece well inside it (its middle quarter, at most one second) equals the
// source's decode sample for sample. Of several such offsets the one nearest to the piece's
// expected offset wins (0 for the first piece, the end of the piece before for every other),
// searched first within 64 frames of 1152 samples either side, then over the whole source
// (so a piece left out or given twice is found too). Failing an exact match, a match within
// one step per value near the expected offset places the piece, said so on stderr:
// libmpg123 rounds a few samples of some streams (MPEG-2, low sampling rates) one step apart
// when it starts decoding at another frame. A piece with no match at all (too short, or no
// part of it decodes as the source does) is put at its expected offset, said so on stderr;
// its samples then count as wrong where they differ. A piece that decodes to no sample
// (padding only) lies at its expected offset. The source must not repeat itself over a
// stretch (no long digital silence): the benchmark's signal is a sweep with noise.
//
// Counting. With o(k) and the piece's length L(k), boundary k (between piece k-1 and k,
// k = 1 .. n-1) has
//   lost   = o(k) - (o(k-1) + L(k-1)) when positive: source samples no piece plays;
//   extra  = (o(k-1) + L(k-1)) - o(k) when positive: source samples played twice
//            (both only as far as they lie within the source);
//   wrong  = the samples of piece k-1's second half and of piece k's first half that
//            differ from the source sample at their place (any channel, any amount; the
//            largest difference is printed too, in steps of the 16-bit samples).
// The ends of the file are counted apart: samples before o(0) or after the last piece's
// end are lost, piece samples that fall before the source's first or after its last sample
// are extra, and wrong samples in the first piece's first half and the last piece's second
// half are wrong at the ends. A gapless cut gives 0 at every boundary and at the ends.
//
// Prints "key value" lines: source and piece counts, then lost, extra and wrong summed over
// the boundaries, "boundary_samples" (their sum, the figure of the benchmark), and the same
// for the ends; with --each, one line per boundary first. Exit status 0 when measured, 2 on
// a usage error or a file libmpg123 cannot decode.
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kSamplesPerFrame = 1152;
constexpr std::int64_t kNearWindow = 64 * kSamplesPerFrame;

struct Audio {
  long rate = 0;
  int channels = 0;
  std::vector<std::int16_t> values;  // interleaved
  std::int64_t Length() const {
    return channels ? static_cast<std::int64_t>(values.size()) / channels : 0;
  }
};

struct Mpg123Library {
  bool ok = mpg123_init() == MPG123_OK;
  ~Mpg123Library() { mpg123_exit(); }
};

using Handle = std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)>;

// A decoder of `path` to signed 16-bit samples, gapless or not, or nothing with a message.
std::optional<Handle> Open(const std::string& path, bool gapless) {
  int error = MPG123_OK;
  Handle handle(mpg123_new(nullptr, &error), &mpg123_delete);
  if (!handle) {
    std::fprintf(stderr, "gapless_compare: %s\n", mpg123_plain_strerror(error));
    return std::nullopt;
  }
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
  mpg123_param(handle.get(), gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  mpg123_format_none(handle.get());
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i)
    mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(handle.get(), path.c_str()) != MPG123_OK) {
    std::fprintf(stderr, "gapless_compare: %s: %s\n", path.c_str(), mpg123_strerror(handle.get()));
    return std::nullopt;
  }
  return handle;
}

// The whole gapless decode of `path`, or nothing with a message on stderr.
std::optional<Audio> Decode(const std::string& path) {
  std::optional<Handle> opened = Open(path, true);
  if (!opened)
    return std::nullopt;
  mpg123_handle* handle = opened->get();
  Audio audio;
  int encoding = 0;
  if (mpg123_getformat(handle, &audio.rate, &audio.channels, &encoding) != MPG123_OK) {
    // A piece of nothing but padding has frames but no gapless sample.
    std::optional<Handle> plain = Open(path, false);
    if (plain &&
        mpg123_getformat(plain->get(), &audio.rate, &audio.channels, &encoding) == MPG123_OK)
      return audio;
    std::fprintf(stderr, "gapless_compare: %s: no MPEG audio\n", path.c_str());
    return std::nullopt;
  }
  // An hour of stereo is 635 MB; grown by doubling it would take half as much again.
  if (const off_t expected = mpg123_length(handle); expected > 0)
    audio.values.reserve(static_cast<std::size_t>(expected * audio.channels + (1 << 15)));
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    std::size_t done = 0;
    const int result = mpg123_read(handle, buffer.data(), buffer.size(), &done);
    const auto* begin = reinterpret_cast<const std::int16_t*>(buffer.data());
    audio.values.insert(audio.values.end(), begin, begin + done / sizeof(std::int16_t));
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0;
      mpg123_getformat(handle, &rate, &channels, &encoding);
      if (rate != audio.rate || channels != audio.channels) {
        std::fprintf(stderr, "gapless_compare: %s changes its format\n", path.c_str());
        return std::nullopt;
      }
    } else if (result == MPG123_DONE) {
      break;
    } else if (result != MPG123_OK) {
      std::fprintf(stderr, "gapless_compare: %s: %s\n", path.c_str(), mpg123_strerror(handle));
      return std::nullopt;
    }
  }
  return audio;
}

// Whether the piece's samples [from, from + count) equal the source's from `offset` on, or
// differ by at most `tolerance` steps each.
bool Matches(const Audio& source, std::int64_t offset, const Audio& piece, std::int64_t from,
             std::int64_t count, int tolerance) {
  if (offset < 0 || offset + count > source.Length())
    return false;
  const int ch = source.channels;
  const std::int16_t* a = source.values.data() + offset * ch;
  const std::int16_t* b = piece.values.data() + from * ch;
  if (tolerance == 0)
    return std::memcmp(a, b, static_cast<std::size_t>(count * ch) * sizeof(std::int16_t)) == 0;
  for (std::int64_t i = 0; i < count * ch; ++i)
    if (std::abs(a[i] - b[i]) > tolerance)
      return false;
  return true;
}

// The offset of the source where the piece plays: where its middle stretch matches, the
// match nearest to `expected` and at most `farthest` samples from it; nothing when none.
std::optional<std::int64_t> Place(const Audio& source, const Audio& piece, std::int64_t expected,
                                  std::int64_t farthest, int tolerance) {
  const std::int64_t length = piece.Length();
  const std::int64_t stretch = std::min<std::int64_t>(length / 4, source.rate);
  if (stretch <= 0)
    return std::nullopt;
  const std::int64_t from = length / 2 - stretch / 2;
  // Candidate offsets d put piece sample `from` at source sample d + from.
  const auto at = [&](std::int64_t d) {
    return Matches(source, d + from, piece, from, stretch, tolerance);
  };
  for (std::int64_t distance = 0; distance <= farthest; ++distance) {
    if (at(expected - distance))
      return expected - distance;
    if (distance && at(expected + distance))
      return expected + distance;
  }
  return std::nullopt;
}

// Place() exactly, near `expected` first, then anywhere; failing that, near `expected` with
// one step of tolerance: libmpg123 may round a few samples of a stream one step apart when it
// starts decoding at another frame (its synthesis ring then sits at another position).
std::optional<std::int64_t> PlaceBest(const Audio& source, const Audio& piece,
                                      const std::string& path, std::int64_t expected) {
  if (auto near = Place(source, piece, expected, kNearWindow, 0))
    return near;
  const std::int64_t anywhere = std::max(expected, source.Length() - expected) + piece.Length();
  if (auto far = Place(source, piece, expected, anywhere, 0))
    return far;
  if (auto rounded = Place(source, piece, expected, kNearWindow, 1)) {
    std::fprintf(stderr, "gapless_compare: %s matches the source within one step only\n",
                 path.c_str());
    return rounded;
  }
  return std::nullopt;
}

struct Tally {
  std::int64_t lost = 0;
  std::int64_t extra = 0;
  std::int64_t wrong = 0;
  int largest = 0;  // the largest difference of a wrong sample, in steps of 16 bits
  std::int64_t Sum() const { return lost + extra + wrong; }
  void Add(const Tally& other) {
    lost += other.lost;
    extra += other.extra;
    wrong += other.wrong;
    largest = std::max(largest, other.largest);
  }
};

// Adds the samples of piece [from, to) placed at `offset` that differ from the source to
// `tally`; piece samples outside the source are extra.
void CountWrong(const Audio& source, const Audio& piece, std::int64_t offset, std::int64_t from,
                std::int64_t to, Tally& tally) {
  const int ch = source.channels;
  for (std::int64_t i = from; i < to; ++i) {
    const std::int64_t s = offset + i;
    if (s < 0 || s >= source.Length()) {
      ++tally.extra;
      continue;
    }
    int difference = 0;
    for (int c = 0; c < ch; ++c)
      difference =
          std::max(difference, std::abs(source.values[s * ch + c] - piece.values[i * ch + c]));
    if (difference > 0) {
      ++tally.wrong;
      tally.largest = std::max(tally.largest, difference);
    }
  }
}

void PrintTally(const char* prefix, const Tally& t) {
  std::printf("%slost %lld\n%sextra %lld\n%swrong %lld\n%slargest_difference %d\n", prefix,
              static_cast<long long>(t.lost), prefix, static_cast<long long>(t.extra), prefix,
              static_cast<long long>(t.wrong), prefix, t.largest);
}

}  // namespace

int main(int argc, char** argv) {
  bool each = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--each") == 0)
      each = true;
    else
      files.emplace_back(argv[i]);
  }
  if (files.size() < 2) {
    std::fprintf(stderr, "usage: %s [--each] <source> <piece>...\n", argv[0]);
    return 2;
  }
  Mpg123Library library;
  if (!library.ok) {
    std::fprintf(stderr, "gapless_compare: libmpg123 did not initialise\n");
    return 2;
  }
  const std::optional<Audio> source = Decode(files[0]);
  if (!source)
    return 2;
  const std::size_t pieces = files.size() - 1;
  // boundaries[k] for k = 1 .. pieces-1; boundaries[0] and boundaries[pieces] are the
  // file's start and end.
  std::vector<Tally> boundaries(pieces + 1);
  std::int64_t previousEnd = 0;
  for (std::size_t k = 0; k < pieces; ++k) {
    const std::string& path = files[k + 1];
    const std::optional<Audio> piece = Decode(path);
    if (!piece)
      return 2;
    // A piece may hold nothing but padding and decode to no sample at all; it still
    // stands between its neighbours.
    if (piece->Length() > 0 &&
        (piece->rate != source->rate || piece->channels != source->channels)) {
      std::fprintf(stderr, "gapless_compare: %s: %ld Hz, %d channels; the source %ld Hz, %d\n",
                   path.c_str(), piece->rate, piece->channels, source->rate, source->channels);
      return 2;
    }
    std::int64_t offset = previousEnd;
    if (piece->Length() > 0) {
      if (const std::optional<std::int64_t> placed = PlaceBest(*source, *piece, path, previousEnd))
        offset = *placed;
      else
        std::fprintf(stderr,
                     "gapless_compare: %s matches the source nowhere; placed after the piece "
                     "before\n",
                     path.c_str());
    }
    // The gap or overlap as source samples; piece samples outside the source are counted
    // as extra one by one below.
    const std::int64_t end = source->Length();
    if (offset > previousEnd)
      boundaries[k].lost +=
          std::max<std::int64_t>(0, std::min(offset, end) - std::max<std::int64_t>(previousEnd, 0));
    else
      boundaries[k].extra +=
          std::max<std::int64_t>(0, std::min(previousEnd, end) - std::max<std::int64_t>(offset, 0));
    const std::int64_t length = piece->Length();
    CountWrong(*source, *piece, offset, 0, length / 2, boundaries[k]);
    CountWrong(*source, *piece, offset, length / 2, length, boundaries[k + 1]);
    previousEnd = offset + length;
  }
  const std::int64_t tail = source->Length() - previousEnd;
  if (tail > 0)
    boundaries[pieces].lost += tail;

  Tally inner;
  for (std::size_t k = 1; k < pieces; ++k) {
    inner.Add(boundaries[k]);
    if (each)
      std::printf("boundary %zu lost %lld extra %lld wrong %lld largest_difference %d\n", k,
                  static_cast<long long>(boundaries[k].lost),
                  static_cast<long long>(boundaries[k].extra),
                  static_cast<long long>(boundaries[k].wrong), boundaries[k].largest);
  }
  Tally ends = boundaries[0];
  ends.Add(boundaries[pieces]);
  std::printf("source_samples %lld\npieces %zu\nboundaries %zu\n",
              static_cast<long long>(source->Length()), pieces, pieces - 1);
  PrintTally("", inner);
  std::printf("boundary_samples %lld\n", static_cast<long long>(inner.Sum()));
  PrintTally("ends_", ends);
  std::printf("ends_samples %lld\n", static_cast<long long>(ends.Sum()));
  return 0;
}
