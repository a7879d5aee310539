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
// over (the program queues them to its own thread). Stop joins both threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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

// The ring's capacity: with x = rate x channels x 0.5, 2^(trunc(log2 x) + 1) - 1 floats.
std::size_t PreviewRingCapacity(int sampleRate, int channels);
// The player slider's range: length x 10 / rate + 0.5, truncated.
std::int64_t DurationTenths(std::uint64_t lengthSamples, int sampleRate);

class CPreviewPlayer {
 public:
  CPreviewPlayer(const PreviewSource& source, IPlayerEvents& events);
  ~CPreviewPlayer();
  CPreviewPlayer(const CPreviewPlayer&) = delete;
  CPreviewPlayer& operator=(const CPreviewPlayer&) = delete;

  // Starts playing on PortAudio device `deviceNumber` from `fromSample`. False when it is
  // already playing.
  bool Play(int deviceNumber, std::uint64_t fromSample = 0);
  // Pauses or resumes; returns whether it now holds.
  bool TogglePause();
  // Ends playback and joins both threads. Nothing when it is not playing.
  void Stop();
  // Asks the decoder to go to `sample`; positions within a second of where it is are kept.
  void Seek(std::uint64_t sample);
  void SeekTenths(std::int64_t tenths);
  // 0 ... 100 percent, applied from the next chunk on.
  void SetVolume(int percent) { volume_.store(percent, std::memory_order_relaxed); }

  bool Playing() const { return playing_.load(std::memory_order_acquire); }
  bool Paused() const { return paused_.load(std::memory_order_acquire); }
  std::int64_t PlayPositionTenths() const;
  std::int64_t DurationTenths() const { return durationTenths_; }

 private:
  void PlayThread(int deviceNumber);
  void DecodeThread();
  void DecodeBody();
  void Report(const char* format, int code, const char* text);
  void JoinThreads();

  const PreviewSource source_;
  IPlayerEvents& events_;
  const std::int64_t durationTenths_;
  const std::int64_t trackStartPerChannel_;

  mutable std::mutex lock_;  // guards ring_ against Reset, the seek request and playPosition_
  std::unique_ptr<PreviewRing> ring_;
  // Where the player slider asked the decoder to go (relative to the track, per channel),
  // kept apart from the decoder's own position so that no request is overwritten.
  std::int64_t seekTarget_ = 0;
  bool seekRequested_ = false;
  std::int64_t playPosition_ = 0;  // tenths
  std::atomic<bool> playing_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> decoding_{false};
  std::atomic<int> volume_{100};
  std::thread playThread_;
  std::thread decodeThread_;
};

}  // namespace sundrel
