#include "app/jobs/cue_sheet.h"

#include <libcue.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

#include "app/jobs/file_types.h"
#include "app/jobs/natural_order.h"

namespace sundrel {

namespace {

// libcue's parser keeps its state in globals: one sheet at a time.
std::mutex& ParserMutex() {
  static std::mutex mutex;
  return mutex;
}

// libcue reports syntax errors on the C library's stderr; the refusal is the caller's to
// show. The stream is swapped for /dev/null while the parser runs (under the parser's lock);
// the C++ streams the programs write through keep their own handle and are not affected.
class QuietParserDiagnostics {
 public:
  QuietParserDiagnostics() {
    static FILE* const sink = std::fopen("/dev/null", "we");
    if (sink != nullptr) {
      saved_ = stderr;
      stderr = sink;
    }
  }
  ~QuietParserDiagnostics() {
    if (saved_ != nullptr) {
      std::fflush(stderr);
      stderr = saved_;
    }
  }
  QuietParserDiagnostics(const QuietParserDiagnostics&) = delete;
  QuietParserDiagnostics& operator=(const QuietParserDiagnostics&) = delete;

 private:
  FILE* saved_ = nullptr;
};

struct CdDeleter {
  void operator()(Cd* cd) const { cd_delete(cd); }
};

std::string Text(const char* value) {
  return value != nullptr ? value : "";
}

std::string CdText(const Cdtext* block, Pti field) {
  return block != nullptr ? Text(cdtext_get(field, block)) : "";
}

const std::string& Or(const std::string& value, const std::string& fallback) {
  return value.empty() ? fallback : value;
}

// What the parser does not give: the number of TRACK commands (libcue stops counting at 99
// and drops the rest without a word) and the CATALOG value (kept but not handed out).
struct SheetScan {
  int trackCommands = 0;
  std::string catalog;
};

std::string_view NextToken(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    ++at;
  if (at < line.size() && line[at] == '"') {
    const std::size_t begin = ++at;
    while (at < line.size() && line[at] != '"')
      ++at;
    std::string_view token = line.substr(begin, at - begin);
    if (at < line.size())
      ++at;
    return token;
  }
  const std::size_t begin = at;
  while (at < line.size() && line[at] != ' ' && line[at] != '\t')
    ++at;
  return line.substr(begin, at - begin);
}

SheetScan ScanSheet(std::string_view text) {
  SheetScan scan;
  std::size_t lineBegin = 0;
  while (lineBegin < text.size()) {
    std::size_t lineEnd = text.find_first_of("\r\n", lineBegin);
    if (lineEnd == std::string_view::npos)
      lineEnd = text.size();
    const std::string_view line = text.substr(lineBegin, lineEnd - lineBegin);
    std::size_t at = 0;
    const std::string keyword = AsciiUpper(NextToken(line, at));
    if (keyword == "TRACK") {
      ++scan.trackCommands;
    } else if (keyword == "CATALOG" && scan.catalog.empty()) {
      scan.catalog = std::string(NextToken(line, at));
    }
    lineBegin = lineEnd + 1;
  }
  return scan;
}

// The path a sheet names, read the Linux way: "\" separates folders as "/" does, and a
// relative path starts in the sheet's folder.
std::filesystem::path NamedPath(std::string name, const std::filesystem::path& folder) {
  std::replace(name.begin(), name.end(), '\\', '/');
  std::filesystem::path named(name);
  return named.is_absolute() ? named : folder / named;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiUpper(a) == AsciiUpper(b);
}

// The first file of `folder`, by name, called `stem` + "." + an accepted extension; a stem
// that differs only in letter case counts when no exact one exists.
std::optional<std::filesystem::path> FindByStem(const std::filesystem::path& folder,
                                                const std::string& stem,
                                                const std::vector<std::string>& accepted) {
  std::vector<std::string> exact;
  std::vector<std::string> caseless;
  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= stem.size() || name[stem.size()] != '.')
      continue;
    if (!HasAcceptedExtension(name, accepted) || !IsRegularFile(it->path()))
      continue;
    const std::string_view head = std::string_view(name).substr(0, stem.size());
    if (head == stem)
      exact.push_back(name);
    else if (EqualsAsciiNoCase(head, stem))
      caseless.push_back(name);
  }
  std::vector<std::string>& found = !exact.empty() ? exact : caseless;
  if (found.empty())
    return std::nullopt;
  return folder / *std::min_element(found.begin(), found.end(),
                                    [](const std::string& a, const std::string& b) {
                                      return CompareNatural(a, b) < 0;
                                    });
}

std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& named,
                                                  const std::vector<std::string>& accepted) {
  if (IsRegularFile(named) && HasAcceptedExtension(named, accepted))
    return named;
  const std::string name = named.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0)
    return std::nullopt;
  return FindByStem(named.parent_path(), name.substr(0, dot), accepted);
}

}  // namespace

std::optional<std::filesystem::path> FindCueAudioFile(
    const std::filesystem::path& named, const std::filesystem::path& sheetFolder,
    const std::vector<std::string>& acceptedExtensions) {
  if (named.filename().empty())
    return std::nullopt;
  if (auto found = FindInFolder(named, acceptedExtensions))
    return found;
  const std::filesystem::path beside = sheetFolder / named.filename();
  if (beside == named)
    return std::nullopt;
  return FindInFolder(beside, acceptedExtensions);
}

CueSheetPlan PlanCueSheet(const std::string& text, const std::filesystem::path& folder,
                          const CueAudioFinder& find) {
  CueSheetPlan plan;
  const SheetScan scan = ScanSheet(text);

  // The parser's grammar wants every command, the last one too, ended by a line break.
  std::string whole = text;
  if (!whole.empty() && whole.back() != '\n' && whole.back() != '\r')
    whole += '\n';
  std::unique_ptr<Cd, CdDeleter> cd;
  {
    std::lock_guard<std::mutex> lock(ParserMutex());
    const QuietParserDiagnostics quiet;
    cd.reset(cue_parse_string(whole.c_str()));
  }
  if (!cd) {
    plan.refusal = kCueInvalidSheet;
    return plan;
  }
  if (cd_get_mode(cd.get()) != MODE_CD_DA) {
    plan.refusal = kCueNotAudio;
    return plan;
  }
  const int trackCount = cd_get_ntrack(cd.get());
  if (trackCount < 1 || trackCount > kCueMaxTracks || scan.trackCommands > kCueMaxTracks) {
    plan.refusal = kCueInvalidTrackCount;
    return plan;
  }
  bool anyAudio = false;
  for (int n = 1; n <= trackCount; ++n) {
    const Track* track = cd_get_track(cd.get(), n);
    anyAudio = anyAudio || (track != nullptr && track_get_mode(track) == MODE_AUDIO);
  }
  // The parser calls every disc an audio disc; a sheet of data tracks only is none.
  if (!anyAudio) {
    plan.refusal = kCueNotAudio;
    return plan;
  }
  plan.trackCount = trackCount;

  const Cdtext* disc = cd_get_cdtext(cd.get());
  const std::string discTitle = CdText(disc, PTI_TITLE);
  const std::string discPerformer = CdText(disc, PTI_PERFORMER);
  const std::string discSongwriter = CdText(disc, PTI_SONGWRITER);
  const std::string discComposer = CdText(disc, PTI_COMPOSER);
  const std::string discArranger = CdText(disc, PTI_ARRANGER);
  const std::string discMessage = CdText(disc, PTI_MESSAGE);
  const std::string discUpc = CdText(disc, PTI_UPC_ISRC);
  std::string discId = CdText(disc, PTI_DISC_ID);
  std::string discGenre = CdText(disc, PTI_GENRE);
  const std::string discDate = Text(rem_get(REM_DATE, cd_get_rem(cd.get())));

  std::filesystem::path previousFile;
  int previousNumber = 0;
  for (int n = 1; n <= trackCount; ++n) {
    const Track* track = cd_get_track(cd.get(), n);
    if (track == nullptr)
      continue;
    const char* fileName = track_get_filename(track);
    const long start = track_get_start(track);
    if (fileName == nullptr || *fileName == '\0' || track_get_mode(track) != MODE_AUDIO ||
        start < 0)
      continue;

    CueTrackPlan row;
    row.number = n;
    row.startFrames = start;
    const long length = track_get_length(track);
    row.lengthFrames = length > 0 ? length : 0;

    const Cdtext* own = track_get_cdtext(track);
    row.isrc = Text(track_get_isrc(track));
    row.title = CdText(own, PTI_TITLE);
    row.artist = Or(CdText(own, PTI_PERFORMER), discPerformer);
    row.writer = Or(CdText(own, PTI_SONGWRITER), discSongwriter);
    row.composer = Or(CdText(own, PTI_COMPOSER), discComposer);
    row.arranger = Or(CdText(own, PTI_ARRANGER), discArranger);
    row.message = Or(CdText(own, PTI_MESSAGE), discMessage);
    if (discId.empty())
      discId = CdText(own, PTI_DISC_ID);
    if (discGenre.empty())
      discGenre = CdText(own, PTI_GENRE);
    if (row.isrc.empty())
      row.isrc = CdText(own, PTI_UPC_ISRC);
    row.albumArtist = discPerformer;
    row.album = discTitle;
    row.genre = discGenre;
    row.date = Or(Text(rem_get(REM_DATE, track_get_rem(track))), discDate);
    row.catalog = scan.catalog;
    row.albumWriter = discSongwriter;
    row.albumComposer = discComposer;
    row.albumArranger = discArranger;
    row.albumMessage = discMessage;
    row.discId = discId;
    row.upc = discUpc;

    row.named = NamedPath(fileName, folder);
    const std::optional<std::filesystem::path> file = find(row.named);
    if (!file) {
      if (std::find(plan.missingFiles.begin(), plan.missingFiles.end(), row.named) ==
          plan.missingFiles.end())
        plan.missingFiles.push_back(row.named);
      continue;
    }
    row.file = *file;

    // The parser starts a track at its INDEX 01 and ends the track before at INDEX 00. The
    // gap between them is audio of the track before, so it goes to that track when both lie
    // in the same file; a first track keeps its own lead-in and starts at INDEX 00.
    const long index0 = track_get_index(track, 0);
    const long index1 = track_get_index(track, 1);
    const std::int64_t gap =
        index0 >= 0 && index1 > index0 && index1 == start ? index1 - index0 : 0;
    if (gap > 0 && n == 1) {
      row.startFrames = index0;
      if (row.lengthFrames > 0)
        row.lengthFrames += gap;
    } else if (gap > 0 && previousNumber == n - 1 && previousFile == row.file &&
               plan.tracks.back().lengthFrames > 0) {
      plan.tracks.back().lengthFrames += gap;
    }
    previousFile = row.file;
    previousNumber = n;
    plan.tracks.push_back(std::move(row));
  }
  return plan;
}

}  // namespace sundrel
