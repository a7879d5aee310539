// The command that starts the LAME encoder for one lossy output, built from the "MP3" and
// tag settings and the task's output tags.
//
// The encoder runs from an argument vector, never through a shell: every option and every
// tag value is one argument of its own, passed as it is (no quotes added, nothing escaped
// or expanded), so a tag holding quotes, "$(...)" or ";" reaches the encoder as text.
// FormatLameCommandLine renders the same command as one line of text for logs.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/tasks/task_settings.h"

namespace sundrel {

// Bitrates of the "LameBits" choices, kbit/s, shared by the CBR and ABR ranges.
inline constexpr std::array<int, 18> kLameBitrates = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                                      96, 112, 128, 144, 160, 192, 224, 256, 320};

// One option of the encoder's command line: a flag, and a value when it takes one.
// Tag values are shown in double quotes on the rendered line (only there).
struct LameOption {
  std::string flag;
  std::string value;
  bool hasValue = false;
  bool quotedValue = false;
};

// The options between the quality value and the input name, in this order: channel mode
// ("LameChannel", stereo output only), bitrate ("LameBits": CBR 0-17, ABR 18-35,
// VBR 36-46), ID3 version ("ID3v1", "ID3v2"), then the tag values present in outputTags
// ("ARTIST", "ALBUM", "GENRE", "COMMENT", "DATE"), skipped when no ID3 tag is wanted.
// Settings outside their ranges are taken at the nearest end.
std::vector<LameOption> BuildLameOptions(const CTaskSettings& settings, int outputChannels,
                                         const std::map<std::string, std::string>& outputTags);

// The argument vector: {"lame", "--noreplaygain", "--quiet", "-S", "-q", <Quality>,
// <options...>, "-", <output path>}. The encoder reads its input from standard input ("-").
// An output path that begins with "-" is given as "./<path>" so that it cannot be taken
// for an option.
std::vector<std::string> BuildLameArguments(const CTaskSettings& settings, int outputChannels,
                                            const std::map<std::string, std::string>& outputTags,
                                            const std::string& outputPath);

// The command as one line: "lame --noreplaygain --quiet -S -q 9  --cbr -b 128 --ta \"A\" -
// \"<output path>\"" (the options text begins with its own space). For logs only.
std::string FormatLameCommandLine(const CTaskSettings& settings, int outputChannels,
                                  const std::map<std::string, std::string>& outputTags,
                                  const std::string& outputPath);

}  // namespace sundrel
