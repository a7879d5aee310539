#include "app/section/preview_player.h"

#include <mpg123.h>
#include <portaudio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/thread_priority.h"

namespace sundrel {

namespace {

using std::chrono::milliseconds;

using DecoderHandle = Mpg123Handle;

// Sleeps up to `total` in short steps; false as soon as `flag` is cleared.
bool SleepWhile(const std::atomic<bool>& flag, milliseconds total) {
  const auto step = milliseconds(5);
  for (milliseconds slept{0}; slept < total; slept += step) {
    if (!flag.load(std::memory_order_acquire))
      return false;
    std::this_thread::sleep_for(step);
  }
  return flag.load(std::memory_order_acquire);
}

}  // namespace

std::size_t PreviewRingCapacity(int sampleRate, int channels) {
  const double x = static_cast<double>(sampleRate) * channels * 0.5;
  if (x < 1)
    return 1;
  const int bits = static_cast<int>(std::log2(x)) + 1;
  return (static_cast<std::size_t>(1) << bits) - 1;
}

std::int64_t DurationTenths(std::uint64_t lengthSamples, int sampleRate) {
  if (sampleRate <= 0)
    return 0;
  return static_cast<std::int64_t>(static_cast<long double>(lengthSamples) * 10 / sampleRate +
                                   0.5L);
}

CPreviewPlayer::CPreviewPlayer(const PreviewSource& source, IPlayerEvents& events)
    : source_(source),
      events_(events),
      durationTenths_(sundrel::DurationTenths(source.lengthSamples, source.sampleRate)),
      trackStartPerChannel_(source.isCueTrack && source.channels > 0
                                ? static_cast<std::int64_t>(source.trackStartSample /
                                                            static_cast<unsigned>(source.channels))
                                : 0),
      ring_(
          std::make_unique<PreviewRing>(PreviewRingCapacity(source.sampleRate, source.channels))) {}

CPreviewPlayer::~CPreviewPlayer() {
  Stop();
  JoinThreads();
}

void CPreviewPlayer::JoinThreads() {
  if (playThread_.joinable())
    playThread_.join();
  if (decodeThread_.joinable())
    decodeThread_.join();
}

bool CPreviewPlayer::Play(int deviceNumber, std::uint64_t fromSample) {
  if (Playing() || source_.sampleRate <= 0 || (source_.channels != 1 && source_.channels != 2))
    return false;
  JoinThreads();  // the threads of a playback that ended by itself
  fromSample = std::min(fromSample, source_.lengthSamples);
  ring_->Reset();
  seekTarget_ = static_cast<std::int64_t>(fromSample);
  seekRequested_ = false;
  playPosition_ = static_cast<std::int64_t>(fromSample) * 10 / source_.sampleRate;
  paused_.store(false, std::memory_order_release);
  playing_.store(true, std::memory_order_release);
  decoding_.store(true, std::memory_order_release);
  decodeThread_ = std::thread([this] { DecodeThread(); });
  playThread_ = std::thread([this, deviceNumber] { PlayThread(deviceNumber); });
  return true;
}

bool CPreviewPlayer::TogglePause() {
  if (!Playing())
    return false;
  const bool now = !paused_.load(std::memory_order_acquire);
  paused_.store(now, std::memory_order_release);
  return now;
}

void CPreviewPlayer::Stop() {
  decoding_.store(false, std::memory_order_release);
  paused_.store(false, std::memory_order_release);
  playing_.store(false, std::memory_order_release);
  JoinThreads();
}

void CPreviewPlayer::Seek(std::uint64_t sample) {
  sample = std::min(sample, source_.lengthSamples);
  std::lock_guard guard(lock_);
  seekTarget_ = static_cast<std::int64_t>(sample);
  seekRequested_ = true;
}

void CPreviewPlayer::SeekTenths(std::int64_t tenths) {
  if (tenths < 0)
    tenths = 0;
  Seek(static_cast<std::uint64_t>(static_cast<double>(tenths) * source_.sampleRate * 0.1));
}

std::int64_t CPreviewPlayer::PlayPositionTenths() const {
  std::lock_guard guard(lock_);
  return playPosition_;
}

void CPreviewPlayer::Report(const char* format, int code, const char* text) {
  char message[512];
  std::snprintf(message, sizeof message, format, code, text ? text : "");
  events_.PlayerMessage(message);
}

void CPreviewPlayer::DecodeThread() {
  try {
    DecodeBody();
  } catch (...) {
    decoding_.store(false, std::memory_order_release);
    paused_.store(false, std::memory_order_release);
    playing_.store(false, std::memory_order_release);
    events_.PlayerMessage(kPlayingErrorMessage);
  }
}

void CPreviewPlayer::DecodeBody() {
  struct DecodingEnds {
    std::atomic<bool>& flag;
    ~DecodingEnds() { flag.store(false, std::memory_order_release); }
  } ends{decoding_};
  auto fail = [this](const std::string& text) {
    paused_.store(false, std::memory_order_release);
    playing_.store(false, std::memory_order_release);
    events_.PlayerMessage(text);
  };
  char text[512];
  if (!EnsureMpg123Initialized()) {
    std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat, mpg123_plain_strerror(MPG123_ERR));
    return fail(text);
  }
  int error = MPG123_OK;
  DecoderHandle decoder(mpg123_new(nullptr, &error));
  if (!decoder) {
    std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat, mpg123_plain_strerror(error));
    return fail(text);
  }
  if (!ConfigureScanDecoder(decoder.get(), source_.sampleRate, source_.channels,
                            MPG123_ENC_FLOAT_32))
    return fail(kPlayerInvalidFormatMessage);
  if (mpg123_open(decoder.get(), source_.path.c_str()) != MPG123_OK) {
    std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat, mpg123_strerror(decoder.get()));
    return fail(text);
  }

  const int channels = source_.channels;
  const std::int64_t length = static_cast<std::int64_t>(source_.lengthSamples);
  const bool limited = source_.isCueTrack;
  std::int64_t allowance = 0;  // floats still to hand out (cue tracks only)
  const std::size_t blockFloats =
      std::max<std::size_t>(mpg123_outblock(decoder.get()), 4608) / sizeof(float);
  std::vector<float> block(blockFloats);
  bool firstSeek = true;

  while (playing_.load(std::memory_order_acquire)) {
    {
      std::lock_guard guard(lock_);
      const std::int64_t here =
          static_cast<std::int64_t>(mpg123_tell(decoder.get())) - trackStartPerChannel_;
      const bool far = std::llabs(seekTarget_ - here) > source_.sampleRate;
      const bool seek = firstSeek || (seekRequested_ && far);
      firstSeek = false;
      seekRequested_ = false;
      if (seek) {
        if (mpg123_seek(decoder.get(), static_cast<off_t>(trackStartPerChannel_ + seekTarget_),
                        SEEK_SET) < 0) {
          std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat,
                        mpg123_strerror(decoder.get()));
          return fail(text);
        }
        ring_->Reset();
        const std::int64_t at =
            static_cast<std::int64_t>(mpg123_tell(decoder.get())) - trackStartPerChannel_;
        playPosition_ = std::max<std::int64_t>(0, at) * 10 / source_.sampleRate;
        allowance = (length - seekTarget_) * channels;
      }
    }
    if (limited && allowance <= 0)
      break;
    std::size_t want = blockFloats;
    if (limited)
      want = static_cast<std::size_t>(
          std::min<std::int64_t>(allowance, static_cast<std::int64_t>(want)));
    if (ring_->FreeRoom() < want) {
      std::this_thread::sleep_for(milliseconds(1));
      continue;
    }
    std::lock_guard guard(lock_);
    std::size_t bytes = 0;
    const int result = mpg123_read(decoder.get(), reinterpret_cast<unsigned char*>(block.data()),
                                   want * sizeof(float), &bytes);
    const std::size_t count = bytes / sizeof(float);
    ring_->Write(block.data(), count);
    allowance -= static_cast<std::int64_t>(count);
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (result != MPG123_OK)
      break;
  }
}

void CPreviewPlayer::PlayThread(int deviceNumber) {
  // The device must never wait for this thread; without the privilege it stays as it is.
  ApplyThreadPriority(ThreadPriorityFromSetting(5));
  try {
    const int channels = source_.channels;
    PaStreamParameters output{};
    output.device = deviceNumber;
    output.channelCount = channels;
    output.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceNumber);
    output.suggestedLatency = info ? info->defaultLowOutputLatency : 0.1;
    output.hostApiSpecificStreamInfo = nullptr;
    PaStream* stream = nullptr;
    PaError error = Pa_OpenStream(&stream, nullptr, &output, source_.sampleRate,
                                  paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
    if (error != paNoError) {
      Report(kOpenStreamFailedFormat, error, Pa_GetErrorText(error));
    } else {
      bool stopped = !SleepWhile(playing_, milliseconds(200));
      if (!stopped && (error = Pa_StartStream(stream)) != paNoError) {
        Report(kStartStreamFailedFormat, error, Pa_GetErrorText(error));
        stopped = true;
      }
      const std::size_t chunk =
          static_cast<std::size_t>(channels) * static_cast<std::size_t>(source_.sampleRate) / 10;
      std::vector<float> samples(chunk);
      bool reachedEnd = false;
      while (!stopped && playing_.load(std::memory_order_acquire)) {
        if (paused_.load(std::memory_order_acquire)) {
          std::this_thread::sleep_for(milliseconds(20));
          continue;
        }
        std::size_t take = chunk;
        bool last = false;
        {
          std::unique_lock guard(lock_);
          const std::size_t readable = ring_->Readable();
          if (readable < chunk) {
            if (decoding_.load(std::memory_order_acquire)) {
              guard.unlock();
              std::this_thread::sleep_for(milliseconds(5));
              continue;
            }
            take = readable;
            last = true;
          }
          ++playPosition_;
          ring_->Read(samples.data(), take);
        }
        if (last) {
          reachedEnd = true;
          playing_.store(false, std::memory_order_release);
        } else if (playing_.load(std::memory_order_acquire))
          events_.PlayPosition(PlayPositionTenths());
        const int volume = volume_.load(std::memory_order_relaxed);
        if (volume != 100) {
          const float gain = static_cast<float>(volume) / 100.0f;
          for (std::size_t i = 0; i < take; ++i)
            samples[i] *= gain;
        }
        if (take == 0)
          break;
        error = Pa_WriteStream(stream, samples.data(), take / static_cast<std::size_t>(channels));
        if (error != paNoError && error != paOutputUnderflowed) {
          Report(kWriteStreamFailedFormat, error, Pa_GetErrorText(error));
          break;
        }
      }
      // Played to the end: let the device finish; stopped by the user: drop what is queued.
      if (Pa_IsStreamStopped(stream) == 0) {
        error = reachedEnd ? Pa_StopStream(stream) : Pa_AbortStream(stream);
        if (error != paNoError)
          Report(kStopStreamFailedFormat, error, Pa_GetErrorText(error));
      }
      if ((error = Pa_CloseStream(stream)) != paNoError)
        Report(kCloseStreamFailedFormat, error, Pa_GetErrorText(error));
    }
  } catch (...) {
    events_.PlayerMessage(kPlayingErrorMessage);
  }
  paused_.store(false, std::memory_order_release);
  playing_.store(false, std::memory_order_release);
  events_.PlaybackEnded();
}

}  // namespace sundrel
