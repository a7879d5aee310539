// Hostile tag values, file names, replacement rules and patterns: every output path an
// expansion gives stays inside the output folder, before and after its section tokens are
// filled in, and a cleaned field value never holds a "/" or a control character.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/jobs/output_naming.h"
#include "engine/tasks/piece_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  FuzzedDataProvider input(data, size);
  const std::string folder = "/out/";

  CSettings settings;
  settings.cutDesDir = folder;
  CListEntry entry;
  const std::string pattern = input.ConsumeRandomLengthString(600);
  entry.artist = input.ConsumeRandomLengthString(600);
  entry.title = input.ConsumeRandomLengthString(600);
  entry.album = input.ConsumeRandomLengthString(100);
  entry.albumArtist = input.ConsumeRandomLengthString(100);
  entry.genre = input.ConsumeRandomLengthString(100);
  entry.date = input.ConsumeRandomLengthString(100);
  entry.name = input.ConsumeRandomLengthString(300);
  entry.path = input.ConsumeRandomLengthString(300);
  // A damaged "Config.ini" may hold any rule text.
  for (std::string& rule : settings.replace) {
    if (input.ConsumeBool())
      rule = input.ConsumeRandomLengthString(40);
  }
  entry.trackNumber = input.ConsumeIntegral<std::uint8_t>();
  entry.trackTotal = input.ConsumeIntegral<std::uint8_t>();
  const int digWidth = input.ConsumeIntegralInRange(1, 10);
  const auto count = input.ConsumeIntegralInRange<std::int64_t>(1, 100000);

  const std::string path = ExpandPattern(entry, pattern, settings);
  if (!OutputPathStaysInside(path, folder))
    std::abort();
  if (!OutputPathStaysInside(PieceOutputPath(path, 1, count, digWidth), folder) ||
      !OutputPathStaysInside(PieceOutputPath(path, count, count, digWidth), folder))
    std::abort();

  const std::string cleaned = CleanFieldValue(entry.artist, settings.replace);
  for (char c : cleaned) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F)
      std::abort();
  }
  return 0;
}
