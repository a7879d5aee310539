// The settings record: every user choice of the program, one field per "Config.ini" key.
// The user-interface thread owns the live record; a job copies it when it is built. The
// record holds window-only choices (last folder, column fitting, preview device and volume)
// as well, so the task bodies never see it: they read the smaller CTaskSettings the job
// derives from this copy (TaskSettingsOf), and a change made while tasks run never reaches
// them. Loading, saving and the range limits applied on load live beside it (settings_store,
// settings_keys); the values here are the defaults every missing key takes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sundrel {

// Number of "Replace%d" rules: 0-8 replace the characters \ / " > < | * ? : in tag values,
// 9-18 stand in for empty tag fields.
inline constexpr std::size_t kReplaceRuleCount = 19;

// Rule texts when no settings file says otherwise, by index.
inline constexpr std::array<const char*, kReplaceRuleCount> kDefaultReplaceRules = {
    "_",     "_",     "_",    "_",           "_", "_",  "_", "_", "_", "Artist", "Album Artist",
    "Album", "Genre", "0000", "Track Title", "0", "00", "0", "00"};

struct CSettings {
  CSettings() {
    for (std::size_t i = 0; i < kReplaceRuleCount; ++i)
      replaceRules[i] = kDefaultReplaceRules[i];
  }

  // ---- [OUTPUT] ----
  int cutBesideSource = 0;        // "CutSameAsSrc": 1 = cut outputs go next to their sources
  std::int16_t cutPattern = 0;    // "CutPattern": selected output pattern; -1 = none
  std::int16_t numberDigits = 3;  // "DigWidth": digits of section number and count (1-10)
  // "Mode": cut mode: 0 time length, 1 equal count, 2 file size, 3 amplitude, 4 batch section
  std::int16_t cutMode = 0;
  std::uint32_t pieceLengthMs = 60000;     // "Length": piece length in ms (mode 0)
  std::uint32_t groupLengthSeconds = 600;  // "GrpLength": group-by-length limit, seconds
  std::uint64_t sectionStartMs = 0;        // "Start": batch section start, ms (mode 4)
  std::uint64_t sectionEndMs = 60000;      // "End": batch section end, ms (mode 4)
  std::int16_t pieceCount = 2;       // "Count": number of equal pieces (mode 1); 2-10000 on load
  std::uint16_t groupFileCount = 5;  // "GrpCount": files per group; 2-1000 on load
  bool deleteSilence = false;        // "DelSil": delete the quiet passages (mode 3)
  bool stopIfNoCutPoint = true;      // "Stop": stop when no cutting point is found (mode 3)
  double pieceSizeMb = 1.0;          // "Size": piece size in MB (mode 2); 0.001-4096 on load
  std::int16_t pieceSizeUnit = 1;    // "SizeUnit": unit shown for "Size": 0 KB, 1 MB, 2 GB
  double groupSizeMb = 20.0;         // "GrpSize": group-by-size limit, MB; 1-4096 on load
  std::uint16_t groupSizeUnit = 1;   // "GrpSizeUnit": unit shown for "GrpSize": 0 KB, 1 MB, 2 GB
  // "ClmMode": computed grouping in force: 0 none or by column, 1 count, 2 length, 3 size,
  // 4 artist and album, 5 album artist and album
  std::int8_t groupingMode = 0;
  double thresholdDb = -25.0;  // "Db": amplitude threshold, dB (mode 3); -100-0 on load
  // "DbAuto": the amplitude scan chooses the threshold from the file's levels ("Db" unused)
  bool autoThreshold = false;
  double silenceSeconds =
      2.0;  // "Dur": seconds below the threshold that make a cut; 0.1-300 on load
  double minPieceSeconds = 0.0;  // "MinDur": minimum piece length, seconds (mode 3); 0-300 on load
  double overlapSeconds = 0.0;   // "OvrDur": overlap of consecutive pieces, s; 0 = none, else 1-300
  // "JoiAskMe": 0 = ask for the joined file's name; 1 = save to joinOutputFolder under
  // joinDefaultName
  std::int16_t joinUseDefaultName = 1;
  // "JoiMode": 0 lossless quick, 1 lossless standard, 2 lossy (re-encoding)
  std::int16_t joinMode = 1;
  std::uint32_t joinSilenceSeconds =
      0;                          // "JoiSilLen": seconds of silence between joined files; <= 3599
  bool joinMatchRate = true;      // "JoiDecFreq": refuse lossless joins of mixed sampling rates
  bool joinMatchChannels = true;  // "JoiDecChan": ... of mixed channel counts
  bool joinMatchVersion = true;   // "JoiDecVer": ... of mixed MPEG versions
  bool joinMatchLayer = true;     // "JoiDecLayer": ... of mixed layers
  bool joinMatchBitrateMode = false;  // "JoiDecCAV": ... of mixed CBR, VBR and ABR modes
  // "Replace0" ... "Replace18": invalid-character and empty-field replacement rules
  std::array<std::string, kReplaceRuleCount> replaceRules;
  int fileTypes = 7;              // "Filter": file types listed: 1 MP1, 2 MP3, 4 MP2 (bit set)
  bool writeCueSheet = false;     // "CueSheet": write a cue sheet beside each joined file
  bool writeCutPlaylist = false;  // "CutM3U": write an M3U playlist of a cut job's outputs
  // "CutDesDir": cutter output folder, ends with "/"; defaults to the default output folder
  std::string cutOutputFolder;
  // "JoiDesDir": joiner output folder, ends with "/"; defaults to the default output folder
  std::string joinOutputFolder;
  std::string joinDefaultName = "Untitled";  // "JoiDefName": joined file's name, no extension
  std::string lastFolder;                    // "LastDir": folder shown in the folder tree at exit

  // ---- [TASK] ----
  std::int16_t concurrency = 0;  // "Concurrent": concurrency choice index (0 = automatic)
  std::int16_t threadPriority =
      3;                        // "Pri": thread priority index: 0 idle ... 3 normal ... 5 highest
  bool keepDisplayOn = true;    // "Disp": keep the display on while a job runs
  bool keepSystemAwake = true;  // "Power": keep the system from suspending while a job runs
  std::int16_t afterDoneAction = 0;    // "Act": action after all tasks finish (index)
  std::int16_t beepSeconds = 0;        // "Beep": beep duration in seconds
  bool playEndSound = false;           // "Play": play a sound when all tasks finish
  bool countdownBeforeAction = false;  // "Countdown": countdown before the after-done action
  bool oneQuickJoinAtATime = true;     // "DisPara": one join task at a time in lossless quick mode

  // ---- [MISC] ----
  bool measureExactLength = false;    // "AccLen": measure each added file's length exactly
  std::int16_t whenOutputExists = 0;  // "FileExists": output exists: 0 rename, 1 overwrite, 2 stop
  bool alwaysWriteVBRHeader = true;   // "UpdateVBRHeader": always write a VBR header
  bool autoFitColumns = false;        // "AutoSizeCol": keep the file list's columns fitted
  bool copyId3v1 = true;              // "ID3v1": copy ID3v1 tags to outputs
  bool copyId3v2 = true;              // "ID3v2": copy ID3v2 tags
  bool copyApe = true;                // "APE": copy APE tags
  bool copyLyrics3 = true;            // "Lyrics3": copy Lyrics3 tags
  bool hideWindowDuringJob = false;   // "HidWnd": hide the main window while a job runs
  std::int16_t previewDevice = -1;    // "OutputDevice": preview device; -1 = the default one
  std::uint16_t previewVolume = 100;  // "Volume": preview volume, percent

  // ---- [MP3] ----
  std::int16_t encoderPreset = 11;      // "LameBits": encoder preset index (11 = CBR 128 kbps)
  std::int16_t encoderChannelMode = 0;  // "LameChannel": encoder channel mode index (0 = automatic)
  std::int16_t encoderSampleRate = 0;   // "Freq": encoder output rate index (0 = automatic)
  std::int16_t encoderQuality = 9;      // "Quality": encoder quality index 0-9
  // "Gapless": lossless Layer III pieces overlap by a few frames and carry LAME delay and
  // padding that make them play back exactly; the joiner leaves those frames out again
  bool gapless = false;
};

}  // namespace sundrel
