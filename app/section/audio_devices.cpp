#include "app/section/audio_devices.h"

#include <portaudio.h>

#include <cstdio>
#include <string_view>

#include "app/section/preview_player.h"

namespace sundrel {

namespace {

std::string DisplayName(const char* deviceName) {
  std::string name = deviceName ? deviceName : "";
  constexpr std::string_view kOutputSuffix = " - Output";
  for (std::size_t at = name.find(kOutputSuffix); at != std::string::npos;
       at = name.find(kOutputSuffix, at))
    name.erase(at, kOutputSuffix.size());
  return " " + name;
}

}  // namespace

CAudioDevices::~CAudioDevices() {
  // A preview stream given up on may still be writing; the process's end takes it away.
  if (initialized_ && PreviewThreadsAlive() == 0)
    Pa_Terminate();
}

void CAudioDevices::List(IPromptsPort& prompts) {
  if (initialized_) {
    // PortAudio cannot be restarted under a stream that a stalled preview still holds: the
    // devices stay as they were listed.
    if (PreviewThreadsAlive() > 0)
      return;
    // A fresh start, so that devices plugged in since are seen.
    Pa_Terminate();
    initialized_ = false;
  }
  devices_.clear();
  defaultIndex_ = -1;
  try {
    PaError error = initialized_ ? paNoError : Pa_Initialize();
    if (error == paNoError)
      initialized_ = true;
    const int count = error == paNoError ? Pa_GetDeviceCount() : error;
    if (error != paNoError || count < 0) {
      const PaError code = error != paNoError ? error : static_cast<PaError>(count);
      char text[512];
      std::snprintf(text, sizeof text, kAudioStreamErrorFormat, code, Pa_GetErrorText(code));
      prompts.ShowMessage(text, kAudioDeviceErrorCaption, MessageIcon::kError);
      return;
    }
    const PaDeviceIndex defaultDevice = Pa_GetDefaultOutputDevice();
    for (int i = 0; i < count; ++i) {
      const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
      if (!info || info->maxOutputChannels <= 0)
        continue;
      if (i == defaultDevice)
        defaultIndex_ = static_cast<int>(devices_.size());
      devices_.push_back({DisplayName(info->name), i});
    }
    if (defaultIndex_ < 0 && !devices_.empty())
      defaultIndex_ = 0;
    if (count == 0)
      prompts.ShowMessage(kNoDeviceMessage, MessageIcon::kError);
    else if (devices_.empty())
      prompts.ShowMessage(kNoPlaybackDeviceMessage, MessageIcon::kError);
  } catch (...) {
    devices_.clear();
    prompts.ShowMessage(kDeviceInitErrorMessage, MessageIcon::kError);
  }
}

int CAudioDevices::ChosenIndex(int setting) const {
  if (setting >= 0 && setting < static_cast<int>(devices_.size()))
    return setting;
  return defaultIndex_;
}

}  // namespace sundrel
