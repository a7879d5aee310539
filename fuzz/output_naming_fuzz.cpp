// Hostile tag values, file names, replacement rules and patterns: every output path an
// expansion gives stays inside the output folder, before and after its section tokens are
// filled in, a joined output's file name is one plain name, and a cleaned field value never
// holds a "/" or a control character. Containment is checked twice: by the naming code's
// own rule and, independently of it, by normalising the path the way the file system
// would resolve it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/jobs/job_builders.h"
#include "app/jobs/output_naming.h"
#include "engine/tasks/piece_name.h"

namespace {

// `path` names something strictly below `folder` once "." and ".." are resolved, and holds
// no NUL that would cut it short at the system call.
bool ResolvesInside(const std::string& path, const std::string& folder) {
  if (path.find('\0') != std::string::npos)
    return false;
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  const std::filesystem::path relative =
      std::filesystem::path(path).lexically_normal().lexically_relative(base);
  if (relative.empty() || relative == ".")
    return false;
  const std::filesystem::path first = *relative.begin();
  return first != ".." && first != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  FuzzedDataProvider input(data, size);
  const std::string folder = "/out/";

  CSettings settings;
  settings.cutOutputFolder = folder;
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
  for (std::string& rule : settings.replaceRules) {
    if (input.ConsumeBool())
      rule = input.ConsumeRandomLengthString(40);
  }
  entry.trackNumber = input.ConsumeIntegral<std::uint8_t>();
  entry.trackTotal = input.ConsumeIntegral<std::uint8_t>();
  const int digWidth = input.ConsumeIntegralInRange(1, 10);
  const auto count = input.ConsumeIntegralInRange<std::int64_t>(1, 100000);

  const std::string path = ExpandPattern(entry, pattern, settings);
  const std::string pieces[] = {path, PieceOutputPath(path, 1, count, digWidth),
                                PieceOutputPath(path, count, count, digWidth)};
  for (const std::string& piece : pieces) {
    if (!OutputPathStaysInside(piece, folder) || !ResolvesInside(piece, folder))
      std::abort();
  }

  // A joined output's name (from a file name or a group's label) is one name in the folder.
  const std::string joined = JoinOutputFileName(entry.title, settings);
  if (joined.empty() || joined.find('/') != std::string::npos ||
      !ResolvesInside(folder + joined, folder))
    std::abort();

  const std::string cleaned = CleanFieldValue(entry.artist, settings.replaceRules);
  for (char c : cleaned) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F)
      std::abort();
  }
  return 0;
}
