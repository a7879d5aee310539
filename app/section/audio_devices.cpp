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
  List();
  if (problem_.empty())
    return;
  if (problemIsStreamError_)
    prompts.ShowMessage(problem_, kAudioDeviceErrorCaption, MessageIcon::kError);
  else
    prompts.ShowMessage(problem_, MessageIcon::kError);
}

void CAudioDevices::List() {
  // PortAudio lists its devices when it is initialised: start it again to see the ones that
  // came or went since. It cannot be restarted under a stream that a stalled preview still
  // holds: the devices then stay as they were listed.
  if (initialized_) {
    if (PreviewThreadsAlive() > 0)
      return;
    Pa_Terminate();
    initialized_ = false;
  }
  devices_.clear();
  defaultIndex_ = -1;
  problem_.clear();
  problemIsStreamError_ = false;
  try {
    PaError error = initialized_ ? paNoError : Pa_Initialize();
    if (error == paNoError)
      initialized_ = true;
    const int count = error == paNoError ? Pa_GetDeviceCount() : error;
    if (error != paNoError || count < 0) {
      const PaError code = error != paNoError ? error : static_cast<PaError>(count);
      char text[512];
      std::snprintf(text, sizeof text, kAudioStreamErrorFormat, code, Pa_GetErrorText(code));
      problem_ = text;
      problemIsStreamError_ = true;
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
      problem_ = kNoDeviceMessage;
    else if (devices_.empty())
      problem_ = kNoPlaybackDeviceMessage;
  } catch (...) {
    devices_.clear();
    problem_ = kDeviceInitErrorMessage;
  }
}

int CAudioDevices::ChosenIndex(int setting) const {
  if (setting >= 0 && setting < static_cast<int>(devices_.size()))
    return setting;
  return defaultIndex_;
}

}  // namespace sundrel
