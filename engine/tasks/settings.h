// The settings record: every user choice of the program, one field per "Config.ini" key.
// The user-interface thread owns the live record; a job copies it when it is built, and its
// task bodies read that copy, so a change made while tasks run never reaches them.
// Loading, saving and the range limits applied on load live in app/jobs (settings_store,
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
      replace[i] = kDefaultReplaceRules[i];
  }

  // ---- [OUTPUT] ----
  int cutSameAsSrc = 0;         // "CutSameAsSrc": 1 = cut outputs go next to their sources
  std::int16_t cutPattern = 0;  // "CutPattern": selected output pattern; -1 = none
  std::int16_t digWidth = 3;    // "DigWidth": digits of section number and count (1-10)
  // "Mode": cut mode: 0 time length, 1 equal count, 2 file size, 3 amplitude, 4 batch section
  std::int16_t mode = 0;
  std::uint32_t length = 60000;   // "Length": piece length in ms (mode 0)
  std::uint32_t grpLength = 600;  // "GrpLength": group-by-length limit, seconds
  std::uint64_t start = 0;        // "Start": batch section start, ms (mode 4)
  std::uint64_t end = 60000;      // "End": batch section end, ms (mode 4)
  std::int16_t count = 2;         // "Count": number of equal pieces (mode 1); 2-10000 on load
  std::uint16_t grpCount = 5;     // "GrpCount": files per group; 2-1000 on load
  bool delSil = false;            // "DelSil": delete the quiet passages (mode 3)
  bool stop = true;               // "Stop": stop when no cutting point is found (mode 3)
  double size = 1.0;              // "Size": piece size in MB (mode 2); 0.001-4096 on load
  std::int16_t sizeUnit = 1;      // "SizeUnit": unit shown for "Size": 0 KB, 1 MB, 2 GB
  double grpSize = 20.0;          // "GrpSize": group-by-size limit, MB; 1-4096 on load
  std::uint16_t grpSizeUnit = 1;  // "GrpSizeUnit": unit shown for "GrpSize": 0 KB, 1 MB, 2 GB
  // "ClmMode": computed grouping in force: 0 none or by column, 1 count, 2 length, 3 size,
  // 4 artist and album, 5 album artist and album
  std::int8_t clmMode = 0;
  double db = -25.0;    // "Db": amplitude threshold, dB (mode 3); -100-0 on load
  double dur = 2.0;     // "Dur": seconds below the threshold that make a cut; 0.1-300 on load
  double minDur = 0.0;  // "MinDur": minimum piece length, seconds (mode 3); 0-300 on load
  double ovrDur = 0.0;  // "OvrDur": overlap of consecutive pieces, s; 0 = none, else 1-300
  // "JoiAskMe": 0 = ask for the joined file's name; 1 = save to joiDesDir under joiDefName
  std::int16_t joiAskMe = 1;
  // "JoiMode": 0 lossless quick, 1 lossless standard, 2 lossy (re-encoding)
  std::int16_t joiMode = 1;
  std::uint32_t joiSilLen = 0;  // "JoiSilLen": seconds of silence between joined files; <= 3599
  bool joiDecFreq = true;       // "JoiDecFreq": refuse lossless joins of mixed sampling rates
  bool joiDecChan = true;       // "JoiDecChan": ... of mixed channel counts
  bool joiDecVer = true;        // "JoiDecVer": ... of mixed MPEG versions
  bool joiDecLayer = true;      // "JoiDecLayer": ... of mixed layers
  bool joiDecCAV = false;       // "JoiDecCAV": ... of mixed CBR, VBR and ABR modes
  // "Replace0" ... "Replace18": invalid-character and empty-field replacement rules
  std::array<std::string, kReplaceRuleCount> replace;
  int filter = 7;         // "Filter": file types listed: 1 MP1, 2 MP3, 4 MP2 (bit set)
  bool cueSheet = false;  // "CueSheet": write a cue sheet beside each joined file
  bool cutM3U = false;    // "CutM3U": write an M3U playlist of a cut job's outputs
  // "CutDesDir": cutter output folder, ends with "/"; defaults to the default output folder
  std::string cutDesDir;
  // "JoiDesDir": joiner output folder, ends with "/"; defaults to the default output folder
  std::string joiDesDir;
  std::string joiDefName = "Untitled";  // "JoiDefName": joined file's name, no extension
  std::string lastDir;                  // "LastDir": folder shown in the folder tree at exit

  // ---- [TASK] ----
  std::int16_t concurrent = 0;  // "Concurrent": concurrency choice index (0 = automatic)
  std::int16_t pri = 3;         // "Pri": thread priority index: 0 idle ... 3 normal ... 5 highest
  bool disp = true;             // "Disp": keep the display on while a job runs
  bool power = true;            // "Power": keep the system from suspending while a job runs
  std::int16_t act = 0;         // "Act": action after all tasks finish (index)
  std::int16_t beep = 0;        // "Beep": beep duration in seconds
  bool play = false;            // "Play": play a sound when all tasks finish
  bool countdown = false;       // "Countdown": countdown before the after-done action
  bool disPara = true;          // "DisPara": one join task at a time in lossless quick mode

  // ---- [MISC] ----
  bool accLen = false;             // "AccLen": measure each added file's length exactly
  std::int16_t fileExists = 0;     // "FileExists": output exists: 0 rename, 1 overwrite, 2 stop
  bool updateVBRHeader = true;     // "UpdateVBRHeader": always write a VBR header
  bool autoSizeCol = false;        // "AutoSizeCol": keep the file list's columns fitted
  bool id3v1 = true;               // "ID3v1": copy ID3v1 tags to outputs
  bool id3v2 = true;               // "ID3v2": copy ID3v2 tags
  bool ape = true;                 // "APE": copy APE tags
  bool lyrics3 = true;             // "Lyrics3": copy Lyrics3 tags
  bool hidWnd = false;             // "HidWnd": hide the main window while a job runs
  std::int16_t outputDevice = -1;  // "OutputDevice": preview device; -1 = the default one
  std::uint16_t volume = 100;      // "Volume": preview volume, percent

  // ---- [MP3] ----
  std::int16_t lameBits = 11;    // "LameBits": encoder preset index (11 = CBR 128 kbps)
  std::int16_t lameChannel = 0;  // "LameChannel": encoder channel mode index (0 = automatic)
  std::int16_t freq = 0;         // "Freq": encoder output rate index (0 = automatic)
  std::int16_t quality = 9;      // "Quality": encoder quality index 0-9
  // "Gapless": lossless Layer III pieces overlap by a few frames and carry LAME delay and
  // padding that make them play back exactly; the joiner leaves those frames out again
  bool gapless = false;
};

}  // namespace sundrel
