/*
 * Imports one cue sheet into the file list. ImportCueSheet reads the sheet into memory with a size
 * cap, works out the sheet's folder and a finder built on FindCueAudioFile, then passes the bytes
 * to ImportCueSheetBytes. That function decodes the text, plans the tracks with PlanCueSheet,
 * fills the report, and reads each distinct audio file once through readFile. It copies that
 * file's entry for every track, and FillCueTrackEntry turns each copy into the track's row by
 * converting CD frames to samples with CueFramesToSamples. Refusals come back as text, and
 * ImportCueSheet shows them and the report on prompts with the sheet's path in front.
 */
#include "app/jobs/cue_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "app/jobs/cue_text.h"
#include "app/jobs/prompts.h"

namespace sundrel {

namespace {

// kTooLarge is shown as an invalid sheet; the message for kCannotOpen depends on checkEncoding.
enum class SheetRead { kRead, kCannotOpen, kTooLarge };

// Reads a whole regular file of at most kMaxCueSheetBytes.
SheetRead ReadSheet(const std::filesystem::path& path, std::string& bytes) {
  // O_NONBLOCK: a FIFO given as a sheet must not hang the loader before the type check.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return SheetRead::kCannotOpen;
  struct stat info {};
  SheetRead result = SheetRead::kRead;
  // The check runs on the descriptor already opened, so a directory, FIFO or device given as the
  // sheet counts as unopenable.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = SheetRead::kCannotOpen;
  } else {
    bytes.clear();
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        result = SheetRead::kCannotOpen;
        break;
      }
      if (got == 0)
        break;
      // Checking before appending keeps bytes at or below kMaxCueSheetBytes: a sheet of exactly
      // 1048576 bytes is read, and one byte more is refused. Bytes gathered before a failure are
      // left in place; the caller ignores them.
      if (bytes.size() + static_cast<std::uint64_t>(got) > kMaxCueSheetBytes) {
        result = SheetRead::kTooLarge;
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return result;
}

// A refusal names the sheet: a folder of sheets is often loaded at once.
std::string Naming(const std::filesystem::path& sheet, const std::string& message) {
  return sheet.string() + ": " + message;
}

}  // namespace

std::uint64_t CueFramesToSamples(std::int64_t frames, std::int32_t sampleRate,
                                 std::int32_t channels) {
  // A length of 0 means "to the end of the file", which FillCueTrackEntry handles itself, so 0
  // samples here means nothing to convert.
  if (frames <= 0 || sampleRate <= 0 || channels <= 0)
    return 0;
  // Rounding happens per channel before multiplying, so the count is always a multiple of
  // channels. At 32000 Hz, one frame is 426.67, rounded to 427, and 854 in stereo.
  const double perChannel = std::floor(static_cast<double>(sampleRate) * frames / 75.0 + 0.5);
  return static_cast<std::uint64_t>(perChannel) * static_cast<std::uint64_t>(channels);
}

void FillCueTrackEntry(const CueTrackPlan& track, int trackCount, CListEntry& entry) {
  // Saved before being overwritten: a track that runs to the end needs the whole file's sample
  // count.
  const std::uint64_t fileSamples = entry.totalSamples;
  entry.isCueTrack = true;
  // Clamping keeps the narrowing cast from wrapping.
  entry.trackNumber = static_cast<std::uint8_t>(std::clamp(track.number, 0, 255));
  entry.trackTotal = static_cast<std::uint8_t>(std::clamp(trackCount, 0, 255));
  entry.track = std::to_string(track.number) + "/" + std::to_string(trackCount);
  entry.title = track.title;
  entry.artist = track.artist;
  entry.albumArtist = track.albumArtist;
  entry.album = track.album;
  entry.genre = track.genre;
  // A sheet without a date keeps the date read from the file.
  if (!track.date.empty())
    entry.date = track.date;
  entry.catalog = track.catalog;
  entry.albumWriter = track.albumWriter;
  entry.albumComposer = track.albumComposer;
  entry.albumArranger = track.albumArranger;
  entry.albumMessage = track.albumMessage;
  entry.writer = track.writer;
  entry.composer = track.composer;
  entry.arranger = track.arranger;
  entry.message = track.message;
  entry.discId = track.discId;
  entry.upc = track.upc;
  entry.isrc = track.isrc;

  // Rate and channels come from the file's own entry as readFile filled it.
  entry.trackStartSample = CueFramesToSamples(track.startFrames, entry.sampleRate, entry.channels);
  if (track.lengthFrames > 0) {
    entry.totalSamples = CueFramesToSamples(track.lengthFrames, entry.sampleRate, entry.channels);
  } else {
    // To the end of the file; a start past the end leaves nothing, not a wrapped count.
    entry.totalSamples =
        fileSamples > entry.trackStartSample ? fileSamples - entry.trackStartSample : 0;
  }
  // Seconds are samples divided by rate and channels: 1176 samples at 44100 Hz stereo is 1/75 s,
  // one CD frame.
  entry.duration = entry.sampleRate > 0 && entry.channels > 0
                       ? static_cast<double>(entry.totalSamples) / entry.sampleRate / entry.channels
                       : 0.0;
  entry.sizeMB = 0;
}

std::string ImportCueSheetBytes(const std::string& bytes, bool checkEncoding,
                                const std::filesystem::path& folder, const CueAudioFinder& find,
                                const CueEntryReader& readFile, std::vector<CListEntry>& rows,
                                CueImportReport* report) {
  CueText decoded = DecodeCueText(bytes);
  std::string text;
  // With checkEncoding, a UTF-32 mark refuses the sheet before any parsing.
  if (checkEncoding) {
    if (decoded.encoding == CueTextEncoding::kUnsupported)
      return kCueUnsupportedEncoding;
    text = std::move(decoded.utf8);
  } else {
    // A sheet read without looking for a mark is 8-bit text; the system's code page is UTF-8,
    // and 8-bit text of another code page is recognised as DecodeCueText does.
    text = IsLegacyCodePage(decoded.encoding) ? std::move(decoded.utf8) : bytes;
    // The unread bytes belong to a decoding that is not used here, so clearing them keeps
    // UnreadBytesWarnings from reporting them.
    if (!IsLegacyCodePage(decoded.encoding))
      decoded.unread.clear();
  }

  const CueSheetPlan plan = PlanCueSheet(text, folder, find);
  // Refusing here comes before the report and rows are touched, so a refused sheet adds nothing.
  if (!plan.refusal.empty())
    return plan.refusal;

  if (report != nullptr) {
    report->warnings = UnreadBytesWarnings(decoded);
    for (const std::filesystem::path& missing : plan.missingFiles)
      report->warnings.push_back(missing.string() + " not found; its tracks are skipped");
    // These point into plan.tracks, which is const and never resized, so the pointers stay valid.
    // Three tracks of "album.wav" read from "album.mp3" give one note.
    std::vector<const CueTrackPlan*> substituted;
    for (const CueTrackPlan& track : plan.tracks) {
      if (track.named == track.file)
        continue;
      const bool told = std::any_of(substituted.begin(), substituted.end(), [&](auto* earlier) {
        return earlier->named == track.named && earlier->file == track.file;
      });
      if (told)
        continue;
      substituted.push_back(&track);
      report->notes.push_back(track.named.string() + " not found; its tracks are read from " +
                              track.file.string());
    }
  }

  // Keyed by the file actually found, so each file is read once. The cached entry is copied per
  // track, so filling one row never changes the next.
  std::map<std::filesystem::path, CListEntry> files;
  for (const CueTrackPlan& track : plan.tracks) {
    auto known = files.find(track.file);
    if (known == files.end())
      known = files.emplace(track.file, readFile(track.file)).first;
    CListEntry entry = known->second;
    FillCueTrackEntry(track, plan.trackCount, entry);
    rows.push_back(std::move(entry));
  }
  return {};
}

bool ImportCueSheet(const std::filesystem::path& sheet, bool checkEncoding,
                    const std::vector<std::string>& acceptedExtensions,
                    const CueEntryReader& readFile, IPromptsPort& prompts,
                    std::vector<CListEntry>& rows) {
  std::string bytes;
  switch (ReadSheet(sheet, bytes)) {
    case SheetRead::kCannotOpen:
      if (checkEncoding)
        prompts.ShowMessage(Naming(sheet, "Couldn't open file!"), MessageIcon::kWarning);
      else
        prompts.ShowMessage("Error opening file " + sheet.string(), MessageIcon::kError);
      return false;
    case SheetRead::kTooLarge:
      prompts.ShowMessage(Naming(sheet, kCueInvalidSheet), MessageIcon::kError);
      return false;
    case SheetRead::kRead:
      break;
  }

  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(sheet, error);
  // If absolute() fails, the sheet's own path is used, and its folder may then be relative or
  // empty.
  if (error)
    absolute = sheet;
  const std::filesystem::path folder = absolute.parent_path();
  // Captures by reference: the finder is used only during the ImportCueSheetBytes call below,
  // while folder and acceptedExtensions live.
  const CueAudioFinder find = [&](const std::filesystem::path& named) {
    return FindCueAudioFile(named, folder, acceptedExtensions);
  };
  CueImportReport report;
  const std::string refusal =
      ImportCueSheetBytes(bytes, checkEncoding, folder, find, readFile, rows, &report);
  if (refusal.empty()) {
    // Joins the lines into one message separated by line breaks; an empty list shows nothing.
    const auto tell = [&](const std::vector<std::string>& lines, MessageIcon icon) {
      std::string message;
      for (const std::string& line : lines)
        message += (message.empty() ? "" : "\n") + Naming(sheet, line);
      if (!message.empty())
        prompts.ShowMessage(message, icon);
    };
    tell(report.warnings, MessageIcon::kWarning);
    tell(report.notes, MessageIcon::kInformation);
    return true;
  }
  // Only the encoding refusal is a warning; the sheet refusals from planning are errors.
  prompts.ShowMessage(Naming(sheet, refusal), refusal == kCueUnsupportedEncoding
                                                  ? MessageIcon::kWarning
                                                  : MessageIcon::kError);
  return false;
}

}  // namespace sundrel
