/*
 * Builds and writes the cue sheet of a joined output. CueTrackStarts turns the sources' lengths,
 * plus the silence between them, into start positions in CD frames, and CuePosition formats each
 * one. CueSheetText puts the header lines and one TRACK block per source together. WriteTextFile
 * stages the text under a temporary name, tells the output claims about it, then publishes it.
 * WriteCueSheet refuses a sheet path that names the output or any join source, and takes the
 * silence from the job's settings when none is given.
 */
#include "engine/tasks/cue_sheet_writer.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/staged_output.h"
#include "engine/tasks/task_file.h"

namespace sundrel {

namespace {

// Cue positions count CD frames: 75 per second, so 4500 per minute.
constexpr std::uint64_t kFramesPerSecond = 75;
constexpr std::uint64_t kFramesPerMinute = 60 * kFramesPerSecond;

// A text placed between double quotes on one line.
std::string QuotedField(const std::string& text) {
  std::string field;
  field.reserve(text.size() + 2);
  field += '"';
  for (char c : text) {
    // The unsigned value keeps UTF-8 bytes (0x80 and up) out of the control test, since char may
    // be signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      field += ' ';
    else if (c == '"')
      field += '\'';
    else
      field += c;
  }
  field += '"';
  return field;
}

// Whether two paths name one file (or would, once created).
bool SamePath(const std::string& a, const std::string& b) {
  std::error_code error;
  // equivalent gives false when it cannot match the two paths as one existing file; the lexical
  // comparison then catches equal spellings such as "a/./b.cue" and "a/b.cue".
  if (std::filesystem::equivalent(a, b, error))
    return true;
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

std::string TagOrEmpty(const std::map<std::string, std::string>& tags, const char* key) {
  const auto it = tags.find(key);
  return it == tags.end() ? std::string() : it->second;
}

}  // namespace

std::string CuePosition(std::uint64_t frames) {
  char text[64];
  // Example: 4530 frames give 4530 / 4500 = 1 minute, 30 / 75 = 0 seconds and 30 frames, so
  // "01:00:30".
  std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64,
                frames / kFramesPerMinute, frames % kFramesPerMinute / kFramesPerSecond,
                frames % kFramesPerSecond);
  return text;
}

std::vector<std::uint64_t> CueTrackStarts(const std::vector<CFileToBeJoin>& sources,
                                          double silenceSeconds) {
  std::vector<std::uint64_t> starts;
  starts.reserve(sources.size());
  // Seconds, summed source by source: exact sample counts at different rates have no
  // common unit short of a fraction, and a double holds days of audio to the sample.
  double position = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (i > 0) {
      const CFileToBeJoin& previous = sources[i - 1];
      if (previous.sampleRate > 0 && previous.channels > 0)
        position +=
            static_cast<double>(previous.lengthSamples) / previous.sampleRate / previous.channels;
      // A negative silence counts as none, so starts never move backwards.
      position += silenceSeconds > 0 ? silenceSeconds : 0;
    }
    // Example: a first source at 44100 Hz stereo with 882000 samples lasts 10 s; with 2 s of
    // silence, the second track starts at 12 s, which is 900 frames. Adding 0.5 before truncating
    // rounds to the nearest frame.
    starts.push_back(static_cast<std::uint64_t>(position * kFramesPerSecond + 0.5));
  }
  return starts;
}

std::string CueSheetPath(const std::string& outputPath) {
  const auto slash = outputPath.find_last_of('/');
  const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
  // Only a dot after the last slash counts, so "dir.v2/song" gives "dir.v2/song.cue", not
  // "dir.cue".
  const auto dot = outputPath.find_last_of('.');
  if (dot == std::string::npos || dot < nameStart)
    return outputPath + ".cue";
  return outputPath.substr(0, dot) + ".cue";
}

std::string CueSheetText(const std::map<std::string, std::string>& outputTags,
                         const std::string& outputPath, const std::vector<CFileToBeJoin>& sources,
                         double silenceSeconds) {
  std::string text;
  const std::string album = TagOrEmpty(outputTags, "ALBUM");
  const std::string artist = TagOrEmpty(outputTags, "ARTIST");
  if (!album.empty())
    text += "TITLE " + QuotedField(album) + "\r\n";
  if (!artist.empty())
    text += "PERFORMER " + QuotedField(artist) + "\r\n";
  const auto slash = outputPath.find_last_of('/');
  const std::string fileName =
      slash == std::string::npos ? outputPath : outputPath.substr(slash + 1);
  text += "FILE " + QuotedField(fileName) + " WAVE\r\n";

  const std::vector<std::uint64_t> starts = CueTrackStarts(sources, silenceSeconds);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    char number[32];
    // Track numbers are "01", "02" and so on; past 99 they simply grow to three digits.
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    text += "  TRACK ";
    text += number;
    text += " AUDIO\r\n";
    text += "    TITLE " + QuotedField(sources[i].title) + "\r\n";
    text += "    PERFORMER " + QuotedField(sources[i].artist) + "\r\n";
    text += "    INDEX 01 " + CuePosition(starts[i]) + "\r\n";
  }
  return text;
}

bool WriteTextFile(const std::string& path, const std::string& text,
                   const COutputClaims* claims) {
  // Under a temporary name first, so that a killed program leaves the old sheet or the new
  // one, never a part of it.
  CStagedOutput staged;
  CTaskFile file;
  if (staged.Create(path, file) != 0)
    return false;
  const bool written = file.WriteAll(text.data(), text.size());
  if (!file.Close() || !written)
    return false;
  if (claims) {
    // The claims learn of the sheet under its final name, read from the staged file, before
    // Publish renames it. When no identity can be read, nothing is noted but the file is still
    // published.
    if (std::optional<PublishedOutput> identity = ReadOutputIdentity(staged.TemporaryPath())) {
      identity->requested = path;
      identity->path = path;
      claims->NotePublishing(*identity);
    }
  }
  return staged.Publish(true) == 0;
}

bool CConversionTask::WriteCueSheet(double silenceSeconds) const {
  const std::string cuePath = CueSheetPath(outputPath);
  // An output or a source that happens to end in ".cue" is never written over.
  if (SamePath(cuePath, outputPath))
    return false;
  for (const CFileToBeJoin& source : joinSources) {
    if (SamePath(cuePath, source.path))
      return false;
  }
  return WriteTextFile(cuePath, CueSheetText(outputTags, outputPath, joinSources, silenceSeconds),
                       job ? &job->outputClaims : nullptr);
}

bool CConversionTask::WriteCueSheet() const {
  // Without a job or settings there is no silence, and the tracks follow one another back to back.
  const std::uint32_t silence = job && job->settings ? job->settings->joinSilenceSeconds : 0;
  return WriteCueSheet(silence);
}

}  // namespace sundrel
