// File loading speed: the list's loader reading a folder of small tagged MP3 files (stream
// properties through libmpg123, tags and bitrate through TagLib, rows handed to the list).
//
//   load_bench make <folder> <source.mp3> <count>   copies the source <count> times, each
//                                                   with its own title ("0000" in the
//                                                   source's titles becomes the number)
//   load_bench load <folder> [acclen]               loads the folder once, prints
//                                                   "files N", "seconds S", "files_per_second R"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"

namespace {

namespace fs = std::filesystem;

// Every loader callback is ignored except messages, which are counted and echoed to stderr; Load
// reports failure when any message arrived.
class CQuietListener : public sundrel::IFileLoaderListener {
 public:
  void OnEntriesAdded(std::size_t, std::size_t) override {}
  void OnProgress(const std::string&) override {}
  void OnMessage(const std::string& text, const std::string&, sundrel::MessageIcon) override {
    ++messages;
    std::fprintf(stderr, "message: %s\n", text.c_str());
  }
  void OnLoadFinished(bool, bool) override {}
  int messages = 0;
};

// Reads the whole source into memory, records every place "0000" occurs, then writes `count`
// copies with each place overwritten by the copy's four-digit number. The search restarts one byte
// past each match, so a run like "00000" yields places 0 and 1, and the later write wins where
// they overlap.
int Make(const fs::path& folder, const fs::path& source, int count) {
  std::ifstream in(source, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string marker = "0000";
  std::vector<std::size_t> places;
  for (auto it = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
       it != bytes.end(); it = std::search(it + 1, bytes.end(), marker.begin(), marker.end()))
    places.push_back(static_cast<std::size_t>(it - bytes.begin()));
  if (bytes.empty() || places.empty()) {
    std::fprintf(stderr, "%s holds no \"0000\" to number\n", source.c_str());
    return 1;
  }
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::vector<char> copy = bytes;
    char number[8];
    // The modulo keeps the number at four digits, so every copy keeps the source's size: i = 10003
    // writes "0003".
    std::snprintf(number, sizeof number, "%04d", i % 10000);
    for (std::size_t place : places)
      std::copy(number, number + 4, copy.begin() + static_cast<std::ptrdiff_t>(place));
    char name[32];
    // The file name takes i without the modulo, so names stay distinct past 9999: i = 12345 gives
    // file_12345.mp3.
    std::snprintf(name, sizeof name, "file_%04d.mp3", i);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(copy.data(), static_cast<std::streamsize>(copy.size()));
  }
  return 0;
}

// Loads the folder into an empty list and times only the loader's lifetime.
int Load(const fs::path& folder, bool accurateLength) {
  sundrel::CFileList list;
  list.SetSortKeys(sundrel::CSortKeys());
  CQuietListener listener;
  sundrel::LoadOptions options;
  options.accurateLength = accurateLength;
  const auto start = std::chrono::steady_clock::now();
  {
    sundrel::CFileLoader loader(list, listener);
    loader.AddFolder(folder, false, options);
    loader.Wait();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The entries are counted after the clock stops, so this reading is not part of the measured
  // time.
  const std::vector<sundrel::CListEntry> entries = list.Entries();
  const auto unreadable = std::count_if(entries.begin(), entries.end(),
                                        [](const sundrel::CListEntry& e) { return e.unreadable; });
  const auto titled = std::count_if(entries.begin(), entries.end(),
                                    [](const sundrel::CListEntry& e) { return !e.title.empty(); });
  std::printf("files %zu\nunreadable %ld\ntitled %ld\nseconds %.6f\nfiles_per_second %.0f\n",
              entries.size(), static_cast<long>(unreadable), static_cast<long>(titled), seconds,
              entries.size() / seconds);
  // Exits with 1 when any file was unreadable or any message was reported, even though the timing
  // was printed.
  return unreadable == 0 && listener.messages == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "make")
    return Make(args[1], args[2], std::atoi(args[3].c_str()));
  if ((args.size() == 2 || args.size() == 3) && args[0] == "load")
    return Load(args[1], args.size() == 3 && args[2] == "acclen");
  std::fprintf(stderr,
               "usage: load_bench make <folder> <source.mp3> <count>\n"
               "       load_bench load <folder> [acclen]\n");
  return 2;
}
