/*
 * Turns a task's encoder settings into options for the lame command-line encoder, in two forms: an
 * argument vector and one command-line string. Both forms take their options from
 * BuildLameOptions, so they list the same flags in the same order. The encoder preset picks CBR,
 * ABR or VBR. The channel mode is passed only for two-channel output, and tag values only when
 * some ID3 tag copy is on. The input is always standard input ("-"), followed by the output path.
 */
#include "engine/tasks/lame_command.h"

#include <algorithm>

namespace sundrel {

namespace {

// Preset ranges: 0-17 are CBR, 18-35 ABR and 36-46 VBR. A CBR or ABR preset indexes kLameBitrates
// by its distance from its range's first value.
constexpr int kCbrFirst = 0;
constexpr int kAbrFirst = 18;
constexpr int kVbrFirst = 36;
constexpr int kVbrLast = 46;

LameOption Flag(std::string flag) {
  return {std::move(flag), {}, false, false};
}
LameOption WithValue(std::string flag, std::string value) {
  return {std::move(flag), std::move(value), true, false};
}
LameOption WithTagValue(std::string flag, std::string value) {
  return {std::move(flag), std::move(value), true, true};
}

// Letters for lame's -m option. Any value other than 2 to 5 gives null, so no -m is passed and the
// encoder picks the mode itself.
const char* ChannelModeLetter(int lameChannel) {
  switch (lameChannel) {
    case 2:
      return "s";  // " Stereo"
    case 3:
      return "j";  // " Joint Stereo"
    case 4:
      return "f";  // " Forced Mid-Side"
    case 5:
      return "d";  // " Dual Channel"
    default:
      return nullptr;  // automatic, or mono (the output is already one channel then)
  }
}

int Quality(const CTaskSettings& settings) {
  return std::clamp<int>(settings.encoderQuality, 0, 9);
}

// A path starting with '-' gets a "./" prefix so that lame takes it as a file name and not as an
// option; for example, "-a.mp3" becomes "./-a.mp3".
std::string SafeOutputArgument(const std::string& outputPath) {
  if (!outputPath.empty() && outputPath.front() == '-')
    return "./" + outputPath;
  return outputPath;
}

}  // namespace

std::vector<LameOption> BuildLameOptions(const CTaskSettings& settings, int outputChannels,
                                         const std::map<std::string, std::string>& outputTags) {
  std::vector<LameOption> options;

  if (outputChannels == 2) {
    if (const char* mode = ChannelModeLetter(settings.encoderChannelMode))
      options.push_back(WithValue("-m", mode));
  }

  // Worked values: preset 20 gives --abr with kLameBitrates[2], and preset 40 gives -V 4.
  // Out-of-range presets are clamped first, so 60 gives -V 10 and -3 gives --cbr with
  // kLameBitrates[0].
  const int bits = std::clamp<int>(settings.encoderPreset, kCbrFirst, kVbrLast);
  if (bits < kAbrFirst) {
    options.push_back(Flag("--cbr"));
    options.push_back(WithValue("-b", std::to_string(kLameBitrates[bits - kCbrFirst])));
  } else if (bits < kVbrFirst) {
    options.push_back(WithValue("--abr", std::to_string(kLameBitrates[bits - kAbrFirst])));
  } else {
    options.push_back(WithValue("-V", std::to_string(bits - kVbrFirst)));
  }

  // With both tag kinds on, --add-id3v2 makes lame write an ID3v2 tag beside its ID3v1 tag.
  if (settings.copyId3v1 && settings.copyId3v2)
    options.push_back(Flag("--add-id3v2"));
  else if (settings.copyId3v1)
    options.push_back(Flag("--id3v1-only"));
  else if (settings.copyId3v2)
    options.push_back(Flag("--id3v2-only"));
  else
    return options;  // no tag at all: the values would only make the encoder write one

  static constexpr std::array<std::pair<const char*, const char*>, 5> kTagOptions = {{
      {"--ta", "ARTIST"},
      {"--tl", "ALBUM"},
      {"--tg", "GENRE"},
      {"--tc", "COMMENT"},
      {"--ty", "DATE"},
  }};
  // Only keys present in outputTags produce a flag. WithTagValue marks these values for double
  // quotes in the one-line form.
  for (const auto& [flag, key] : kTagOptions) {
    auto it = outputTags.find(key);
    if (it != outputTags.end())
      options.push_back(WithTagValue(flag, it->second));
  }
  return options;
}

std::vector<std::string> BuildLameArguments(const CTaskSettings& settings, int outputChannels,
                                            const std::map<std::string, std::string>& outputTags,
                                            const std::string& outputPath) {
  // Fixed options come first, then the built ones, then the input "-" and the output path last.
  std::vector<std::string> args = {
      "lame", "--noreplaygain", "--quiet", "-S", "-q", std::to_string(Quality(settings))};
  for (const LameOption& option : BuildLameOptions(settings, outputChannels, outputTags)) {
    args.push_back(option.flag);
    if (option.hasValue)
      args.push_back(option.value);
  }
  args.push_back("-");
  args.push_back(SafeOutputArgument(outputPath));
  return args;
}

std::string FormatLameCommandLine(const CTaskSettings& settings, int outputChannels,
                                  const std::map<std::string, std::string>& outputTags,
                                  const std::string& outputPath) {
  std::string options;
  for (const LameOption& option : BuildLameOptions(settings, outputChannels, outputTags)) {
    options += " " + option.flag;
    if (option.hasValue)
      options += option.quotedValue ? " \"" + option.value + "\"" : " " + option.value;
  }
  // Same order as BuildLameArguments. Tag values and the output path are wrapped in double quotes;
  // other values are not.
  return "lame --noreplaygain --quiet -S -q " + std::to_string(Quality(settings)) + " " + options +
         " - \"" + SafeOutputArgument(outputPath) + "\"";
}

}  // namespace sundrel
