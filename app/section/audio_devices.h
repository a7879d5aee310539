// The audio output devices the preview player can use, listed each time the section editor
// opens (devices come and go: USB and Bluetooth headsets, PipeWire). PortAudio stays
// initialised while a CAudioDevices lives (the player opens its streams through it) and is
// released when it goes away.
//
// Threads: the user-interface thread.
#pragma once

#include <string>
#include <vector>

#include "app/jobs/prompts.h"

namespace sundrel {

inline constexpr const char* kAudioDeviceErrorCaption = "Audio Device Error";
inline constexpr const char* kAudioStreamErrorFormat =
    "An error occurred while using the stream:  Error number: %d    Error message: %s.";
inline constexpr const char* kNoDeviceMessage = "Warning: No Device Found !";
inline constexpr const char* kNoPlaybackDeviceMessage =
    "A Serious Error Occurred, No Playback Device Found! !";
inline constexpr const char* kDeviceInitErrorMessage = "Error on Initializing Audio Devices!";

struct OutputDevice {
  std::string name;  // a blank, then the device's name without " - Output"
  int deviceNumber = -1;
};

class CAudioDevices {
 public:
  CAudioDevices() = default;
  ~CAudioDevices();
  CAudioDevices(const CAudioDevices&) = delete;
  CAudioDevices& operator=(const CAudioDevices&) = delete;

  // (Re)initialises PortAudio and lists the output devices; a failure or the lack of a device
  // is kept as problem(). Called again, it starts PortAudio afresh and lists anew, unless
  // preview threads still run: then it keeps PortAudio and the list as they are.
  void List();
  // The same, telling the problem through `prompts`.
  void List(IPromptsPort& prompts);
  // Why no device can be used after the last List (one of the messages above), or empty.
  const std::string& problem() const { return problem_; }

  bool PlaybackAvailable() const { return !devices_.empty(); }
  const std::vector<OutputDevice>& Devices() const { return devices_; }
  // Index into Devices() of PortAudio's default output device, or -1.
  int DefaultIndex() const { return defaultIndex_; }
  // The index the "OutputDevice" setting chooses: itself when valid, else the default.
  int ChosenIndex(int setting) const;

 private:
  bool initialized_ = false;
  std::vector<OutputDevice> devices_;
  int defaultIndex_ = -1;
  std::string problem_;
  bool problemIsStreamError_ = false;  // shown under kAudioDeviceErrorCaption
};

}  // namespace sundrel
