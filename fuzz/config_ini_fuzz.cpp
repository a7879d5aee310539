// Arbitrary bytes as "Config.ini": loading must never fail or crash, every loaded value must
// sit within its limits, and what is saved must load back to the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/jobs/ini_file.h"
#include "app/jobs/settings_keys.h"

namespace {

std::string SaveFresh(const sundrel::CSettings& settings) {
  sundrel::CIniFile ini;
  sundrel::WriteSettingsToIni(settings, ini);
  return ini.Serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const CIniFile ini = CIniFile::Parse(bytes);
  CSettings settings;
  ReadSettingsFromIni(ini, settings, CSettings{});

  for (const SettingKey& key : SettingKeys()) {
    if (!key.limits || key.type == SettingType::kText)
      continue;
    const double value = std::strtod(GetSettingText(settings, key).c_str(), nullptr);
    if (key.limits->keepZero && value == 0.0)
      continue;
    if (!(value >= key.limits->min && value <= key.limits->max))
      std::abort();
  }

  // Editing the fuzzed file in place must not break it either.
  CIniFile edited = ini;
  WriteSettingsToIni(settings, edited);
  CSettings reread;
  ReadSettingsFromIni(CIniFile::Parse(edited.Serialize()), reread, CSettings{});

  const std::string first = SaveFresh(settings);
  if (SaveFresh(reread) != first)
    std::abort();
  CSettings again;
  ReadSettingsFromIni(CIniFile::Parse(first), again, CSettings{});
  if (SaveFresh(again) != first)
    std::abort();
  return 0;
}
