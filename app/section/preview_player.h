// The preview player of the section editor: a decoder thread turns the file (or cue track)
// into 32-bit float samples in a ring, a play thread writes them in tenths of a second to a
// blocking PortAudio output stream.
//
// Positions are samples per channel from the start of the file or track, decoded the way
// the amplitude scan decodes (untrimmed, the VBR information frame as a frame), so that
// what is heard at a position is what the cutter cuts there.
//
// Threads: Play, TogglePause, Stop, Seek and SetVolume are called on the user-interface
// thread. The events port is called from the player's threads; it only hands the reports
// over (the program queues them to its own thread). Stop waits a moment for both threads;
// threads still held by the device or the file then are left to end on their own: they own
// everything they use and no longer call the events port, so the caller never hangs on a
// stalled sound card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "engine/tasks/ring_buffer.h"

namespace sundrel {

inline constexpr const char* kOpenStreamFailedFormat =
    "Fail to open output stream.\r\nError number: %d    Error message: %s.";
inline constexpr const char* kStartStreamFailedFormat =
    "Fail to start output stream.\r\nError number: %d    Error message: %s.";
inline constexpr const char* kWriteStreamFailedFormat =
    "Fail to write output stream.\r\nError number: %d    Error message: %s.";
inline constexpr const char* kStopStreamFailedFormat =
    "Fail to stop output stream.\r\nError number: %d    Error message: %s.";
inline constexpr const char* kCloseStreamFailedFormat =
    "Fail to close output stream.\r\nError number: %d    Error message: %s.";
inline constexpr const char* kPlayingErrorMessage = "An error occurred while playing.";
inline constexpr const char* kPlayerInvalidFormatMessage = "Invalid Format!";
inline constexpr const char* kPlayerMpg123TroubleFormat = "Trouble with mpg123: %s";

struct PreviewSource {
  std::string path;
  int sampleRate = 0;
  int channels = 0;
  std::uint64_t lengthSamples = 0;  // per channel
  bool isCueTrack = false;
  std::uint64_t trackStartSample = 0;  // interleaved, in the image file
};

class IPlayerEvents {
 public:
  virtual ~IPlayerEvents() = default;
  // A new play position, in tenths of a second from the start of the file or track.
  virtual void PlayPosition(std::int64_t tenths) = 0;
  // Playback is over: the end was played, it was stopped, or it failed.
  virtual void PlaybackEnded() = 0;
  // A failure to show the user (an error message box).
  virtual void PlayerMessage(const std::string& text) = 0;
};

using PreviewRing = RingBuffer<float>;

// The blocking output stream the play thread writes to. Every call but ErrorText returns 0
// or an error number that ErrorText explains.
class IPreviewOutput {
 public:
  virtual ~IPreviewOutput() = default;
  virtual int Open(int deviceNumber, int channels, int sampleRate) = 0;
  virtual int Start() = 0;
  // Blocks until the device has room; an underrun of the device is no error.
  virtual int Write(const float* samples, std::size_t frames) = 0;
  // `drain`: let the device play what it holds; otherwise drop it. Nothing when not started.
  virtual int Stop(bool drain) = 0;
  virtual int Close() = 0;
  virtual std::string ErrorText(int error) const = 0;
};
using PreviewOutputFactory = std::function<std::unique_ptr<IPreviewOutput>()>;
// The output of the program: a PortAudio stream in blocking mode.
std::unique_ptr<IPreviewOutput> MakePortAudioOutput();

// Preview threads of every player that have not ended yet, abandoned ones included. While
// there are any, PortAudio must stay initialised.
int PreviewThreadsAlive();

// The ring's capacity: with x = rate x channels x 0.5, 2^(trunc(log2 x) + 1) - 1 floats.
std::size_t PreviewRingCapacity(int sampleRate, int channels);
// The player slider's range: length x 10 / rate + 0.5, truncated.
std::int64_t DurationTenths(std::uint64_t lengthSamples, int sampleRate);

class CPreviewPlayer {
 public:
  CPreviewPlayer(const PreviewSource& source, IPlayerEvents& events,
                 PreviewOutputFactory output = MakePortAudioOutput);
  ~CPreviewPlayer();
  CPreviewPlayer(const CPreviewPlayer&) = delete;
  CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

  // Starts playing on PortAudio device `deviceNumber` from `fromSample`. False when it is
  // already playing.
  bool Play(int deviceNumber, std::uint64_t fromSample = 0);
  // Pauses or resumes; returns whether it now holds.
  bool TogglePause();
  // Ends playback. Waits at most kStopWaitMs for both threads; threads that have not ended
  // by then are abandoned: they end on their own and report nothing more. Nothing when
  // there are no threads.
  void Stop();
  static constexpr int kStopWaitMs = 50;
  // Asks the decoder to go to `sample`; positions within a second of where it is are kept.
  void Seek(std::uint64_t sample);
  void SeekTenths(std::int64_t tenths);
  // 0 ... 100 percent, applied from the next chunk on.
  void SetVolume(int percent);

  bool Playing() const;
  bool Paused() const;
  std::int64_t PlayPositionTenths() const;
  std::int64_t DurationTenths() const { return durationTenths_; }

  // What one playback's threads share; it lives as long as the longest of its owners.
  struct Playback;

 private:
  void WaitOrAbandon();

  const PreviewSource source_;
  IPlayerEvents& events_;
  const PreviewOutputFactory output_;
  const std::int64_t durationTenths_;
  int volume_ = 100;
  std::shared_ptr<Playback> playback_;  // the current or last playback; none before Play
  // An abandoned playback whose device the next one waits for before opening its own.
  std::shared_ptr<Playback> abandoned_;
  std::thread playThread_;
  std::thread decodeThread_;
};

}  // namespace sundrel
