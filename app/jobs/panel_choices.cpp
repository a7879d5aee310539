/*
 * Builds the text items of the settings panels' drop-down lists. Fixed lists are function-local
 * statics, built on first call and returned by reference, so every caller shares one instance. The
 * concurrency list depends on the processor count, so it is built fresh on each call.
 * BeepItemForSeconds maps a stored number of seconds back to its list index through kBeepSeconds.
 */
#include "app/jobs/panel_choices.h"

#include <algorithm>
#include <cstdio>

namespace sundrel {

namespace {

constexpr int kMaxConcurrencyChoice = 16;
constexpr int kRecommendedConcurrency = 4;
// These bitrates are shared by the CBR and ABR halves of PresetItems: 18 rates each, plus 11 VBR
// items, make the 47 presets.
constexpr std::array<int, 18> kPresetRates = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                              96, 112, 128, 144, 160, 192, 224, 256, 320};

// snprintf truncates to the 64-byte buffer, a length the short formats used here stay well under;
// the result is copied into a std::string.
std::string Printf(const char* format, int value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), format, value);
  return buffer;
}

}  // namespace

const std::vector<std::string>& JoinModeItems() {
  static const std::vector<std::string> items = {
      "Lossless  (Quick Mode, Not Recommended)",
      "Lossless  (Standard Mode, Recommended)",
      "Lossy      (Reencoding, Slow, Not Recommended)",
  };
  return items;
}

const std::vector<std::string>& FrequencyItems() {
  static const std::vector<std::string> items = {
      " Automatic (Optimal and Recommended)",
      "   8000 Hertz",
      " 11025 Hertz",
      " 12000 Hertz",
      " 16000 Hertz",
      " 22050 Hertz",
      " 24000 Hertz",
      " 32000 Hertz",
      " 44100 Hertz",
      " 48000 Hertz",
  };
  return items;
}

const std::vector<std::string>& ChannelItems() {
  static const std::vector<std::string> items = {
      " Automatic (Optimal and Recommended)",
      " Mono",
      " Stereo",
      " Joint Stereo",
      " Forced Mid-Side",
      " Dual Channel",
  };
  return items;
}

const std::vector<std::string>& QualityItems() {
  static const std::vector<std::string> items = {
      " Qulity 0 (Best Quality, Slowest Encoding)",
      " Qulity 1",
      " Qulity 2 (Nearly Best Quality, Not Too Slow)",
      " Qulity 3",
      " Qulity 4",
      " Qulity 5 (Good Quality, Fast)",
      " Qulity 6",
      " Qulity 7 (OK Quality, Really Fast)",
      " Qulity 8",
      " Qulity 9 (Lowest Quality, Fastest Encoding)",
  };
  return items;
}

const std::vector<std::string>& PresetItems() {
  // The list is built once by an immediately invoked lambda; the language runs a function-local
  // static's initialization only once, even when several threads call.
  static const std::vector<std::string> items = [] {
    std::vector<std::string> list;
    // All the CBR items come first, then all the ABR items. So items 0 to 17 are CBR at
    // kPresetRates[i], items 18 to 35 are ABR at kPresetRates[i − 18], and items 36 to 46 are VBR
    // qualities 0 to 10.
    for (const char* kind : {" CBR %3d kbps", " ABR %3d kbps"}) {
      for (int rate : kPresetRates)
        list.push_back(Printf(kind, rate));
    }
    for (const char* vbr : {
             " VBR Quality  0  245 kbps (Best)",
             " VBR Quality  1  225 kbps",
             " VBR Quality  2  190 kbps",
             " VBR Quality  3  175 kbps",
             " VBR Quality  4  165 kbps (Default)",
             " VBR Quality  5  130 kbps",
             " VBR Quality  6  115 kbps",
             " VBR Quality  7  100 kbps",
             " VBR Quality  8   85 kbps",
             " VBR Quality  9   65 kbps",
             " VBR Quality 10  45 kbps",
         }) {
      list.push_back(vbr);
    }
    return list;
  }();
  return items;
}

std::vector<std::string> ConcurrencyItems(int processorCount) {
  std::vector<std::string> items;
  // Item 0 shows min(processorCount, 4): with 2 processors it shows 2, and with 8 it shows 4.
  items.push_back(
      Printf(" Automatic ( %d, Recommeded )", std::min(processorCount, kRecommendedConcurrency)));
  for (int i = 1; i <= kMaxConcurrencyChoice; ++i) {
    // Single digits get an extra leading space so they line up with the two-digit counts.
    std::string item = Printf(i <= 9 ? "  %d " : " %d ", i);
    // For example, 8 processors mark items 5 to 16, and 2 processors mark items 3 to 16.
    if (i > kRecommendedConcurrency || i > processorCount)
      item += "( Not Recommended )";
    items.push_back(std::move(item));
  }
  return items;
}

const std::vector<std::string>& PriorityItems() {
  static const std::vector<std::string> items = {
      " Idle", " Lowest", " Below Normal", " Normal", " Above Normal", " Highest",
  };
  return items;
}

const std::vector<std::string>& AfterDoneItems() {
  static const std::vector<std::string> items = {
      " Do Nothing",
      " Kill Progress Window",
      " Terminate the Application",
      " Lock",
      " Log Off",
      " Stand By",
      " Hibernate",
      " Restart",
      " Shutdown",
  };
  return items;
}

const std::vector<std::string>& BeepItems() {
  static const std::vector<std::string> items = {
      "  0  Second", "  1  Second", "  2 Seconds", "  3 Seconds", "  4 Seconds",
      "  5 Seconds", " 10 Seconds", " 15 Seconds", " 20 Seconds", " 30 Seconds",
      " 40 Seconds", " 50 Seconds", " 60 Seconds",
  };
  return items;
}

int BeepItemForSeconds(int seconds) {
  const auto found = std::find(kBeepSeconds.begin(), kBeepSeconds.end(), seconds);
  // An index in kBeepSeconds is the item index, because BeepItems lists the same 13 values in the
  // same order; an unknown value falls back to item 0.
  return found == kBeepSeconds.end() ? 0 : static_cast<int>(found - kBeepSeconds.begin());
}

const std::vector<std::string>& FileExistsItems() {
  static const std::vector<std::string> items = {" Rename", " Overwrite", " Stop"};
  return items;
}

const std::vector<std::string>& SizeUnitItems() {
  static const std::vector<std::string> items = {" KB", " MB", " GB"};
  return items;
}

}  // namespace sundrel
