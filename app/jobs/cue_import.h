// Importing a cue sheet into the file list: one row per track whose audio file is found,
// each an ordinary entry of that file (read as AddOneFile reads it) marked as a cue track and
// carrying the track's place in the file and the sheet's texts (its REM DATE replacing the
// file's date). The sheet is read into memory
// and decoded there (cue_text.h); nothing is written next to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/jobs/cue_sheet.h"
#include "app/jobs/list_entry.h"

namespace sundrel {

class IPromptsPort;

// Sheets above this size are refused as invalid: real ones hold a few kilobytes.
inline constexpr std::uint64_t kMaxCueSheetBytes = 1 << 20;

// A UTF-32 sheet, shown with a warning icon.
inline constexpr const char* kCueUnsupportedEncoding = "Unsupported Text Encoding!";

// What an import tells beside its rows, one text a line, without the sheet's name.
struct CueImportReport {
  // Bytes that the sheet's code page has no character for (shown as U+FFFD), and audio
  // files that were not found (their tracks are skipped).
  std::vector<std::string> warnings;
  // Audio files found under another name than the sheet's ("album.wav" read as the
  // "album.mp3" beside it).
  std::vector<std::string> notes;
};

// Reads an audio file into a fresh entry, as AddOneFile does.
using CueEntryReader = std::function<CListEntry(const std::filesystem::path& file)>;

// Imports the sheet at `sheet`, appending its track rows to `rows`; true when the sheet was
// read (even if none of its tracks' files was found). With `checkEncoding` the byte-order mark
// decides the encoding; without, the bytes are taken as UTF-8 (or a legacy code page when
// they are not UTF-8). Failures show their message, after the sheet's path and ": ", on
// `prompts` and add no rows:
// "Couldn't open file!" (warning; "Error opening file %s" (error) without `checkEncoding`),
// "Unsupported Text Encoding!" (warning), and the refusals of cue_sheet.h (error).
// A sheet that is read tells its CueImportReport the same way, each line after the sheet's
// path and ": ": the warnings in one message with a warning icon, the notes in one with an
// information icon.
// Each audio file is read once per sheet, however many tracks it holds.
bool ImportCueSheet(const std::filesystem::path& sheet, bool checkEncoding,
                    const std::vector<std::string>& acceptedExtensions,
                    const CueEntryReader& readFile, IPromptsPort& prompts,
                    std::vector<CListEntry>& rows);

// Imports a sheet given as bytes: the decoding, the plan and the rows of ImportCueSheet,
// with `find` in place of the disc search. Returns the refusal text, or "" on success; what
// else there is to tell goes to `report` when given.
std::string ImportCueSheetBytes(const std::string& bytes, bool checkEncoding,
                                const std::filesystem::path& folder, const CueAudioFinder& find,
                                const CueEntryReader& readFile, std::vector<CListEntry>& rows,
                                CueImportReport* report = nullptr);

// Interleaved samples of `frames` CD frames (75 a second) at the entry's rate and channels,
// whole per channel so a sample frame is never split.
std::uint64_t CueFramesToSamples(std::int64_t frames, std::int32_t sampleRate,
                                 std::int32_t channels);

// Turns `entry`, as read from the track's audio file, into the track's row: the cue-track
// fields, the sheet's texts, the track's start and length in samples, its duration; size 0.
// The file's other properties and its date and comment stay.
void FillCueTrackEntry(const CueTrackPlan& track, int trackCount, CListEntry& entry);

}  // namespace sundrel
