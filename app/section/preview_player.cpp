/*
 * Plays a file or cue track for preview on two threads that share one reference-counted Playback.
 * The decoder thread seeks, decodes float samples with mpg123 and writes them into a ring under
 * the playback's lock. The play thread reads a tenth of a second at a time, scales it by the
 * volume, writes it to a blocking output stream and counts its position in tenths. The
 * user-interface thread only sets atomic flags and seek requests. Stop waits briefly, then
 * abandons threads that have not finished and hands their Playback to the next Play, which waits
 * for the device; a process-wide counter tracks every thread still alive.
 */
#include "app/section/preview_player.h"

#include <mpg123.h>
#include <portaudio.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/stream_frames.h"
#include "engine/tasks/thread_priority.h"

namespace sundrel {

namespace {

using std::chrono::milliseconds;

using DecoderHandle = Mpg123Handle;

// Sleeps up to `total` in short steps; false as soon as `flag` is cleared.
bool SleepWhile(const std::atomic<bool>& flag, milliseconds total) {
  // The flag is checked every 5 ms, so a stop ends the sleep within one step; a total of 200 ms
  // runs 40 steps.
  const auto step = milliseconds(5);
  for (milliseconds slept{0}; slept < total; slept += step) {
    if (!flag.load(std::memory_order_acquire))
      return false;
    std::this_thread::sleep_for(step);
  }
  // Read again after the last step, so a flag cleared during that step still gives false.
  return flag.load(std::memory_order_acquire);
}

// Incremented in Launch before a thread exists and decremented after its ThreadEnded, so it never
// reads lower than the number of threads still running their body.
std::atomic<int> threadsAlive{0};

class CPortAudioOutput final : public IPreviewOutput {
 public:
  ~CPortAudioOutput() override {
    if (stream_)
      Pa_CloseStream(stream_);
  }
  int Open(int deviceNumber, int channels, int sampleRate) override {
    PaStreamParameters output{};
    output.device = deviceNumber;
    output.channelCount = channels;
    output.sampleFormat = paFloat32;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(deviceNumber);
    // Without device information, a tenth of a second of latency is asked for; passing no callback
    // below puts the stream in PortAudio's blocking write mode.
    output.suggestedLatency = info ? info->defaultLowOutputLatency : 0.1;
    output.hostApiSpecificStreamInfo = nullptr;
    const PaError error = Pa_OpenStream(&stream_, nullptr, &output, sampleRate,
                                        paFramesPerBufferUnspecified, paNoFlag, nullptr, nullptr);
    // A failed open leaves no stream, so the destructor closes nothing.
    if (error != paNoError)
      stream_ = nullptr;
    return error;
  }
  int Start() override { return Pa_StartStream(stream_); }
  int Write(const float* samples, std::size_t frames) override {
    const PaError error = Pa_WriteStream(stream_, samples, static_cast<unsigned long>(frames));
    // An underflow only means the device ran dry before this write; playback goes on.
    return error == paOutputUnderflowed ? paNoError : error;
  }
  int Stop(bool drain) override {
    // A stream never started or already stopped needs nothing, which lets PlayBody call Stop on
    // every path.
    if (Pa_IsStreamStopped(stream_) != 0)
      return paNoError;
    return drain ? Pa_StopStream(stream_) : Pa_AbortStream(stream_);
  }
  int Close() override {
    const PaError error = Pa_CloseStream(stream_);
    // Cleared so the destructor does not close the stream a second time.
    stream_ = nullptr;
    return error;
  }
  std::string ErrorText(int error) const override { return Pa_GetErrorText(error); }

 private:
  PaStream* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<IPreviewOutput> MakePortAudioOutput() {
  return std::make_unique<CPortAudioOutput>();
}

int PreviewThreadsAlive() {
  return threadsAlive.load(std::memory_order_acquire);
}

struct CPreviewPlayer::Playback {
  // The cue track's start is counted interleaved; dividing by the channel count gives the
  // per-channel offset the decoder uses, e.g. 882000 in a stereo image becomes 441000. Anything
  // but a cue track starts at 0.
  Playback(const PreviewSource& from, IPlayerEvents& to, PreviewOutputFactory makeOutput)
      : source(from),
        trackStartPerChannel(from.isCueTrack && from.channels > 0
                                 ? static_cast<std::int64_t>(from.trackStartSample /
                                                             static_cast<unsigned>(from.channels))
                                 : 0),
        output(std::move(makeOutput)),
        ring(PreviewRingCapacity(from.sampleRate, from.channels)),
        events(&to) {}

  // Calls the events port unless the player has let go of these threads.
  template <typename Call>
  void Tell(Call call) {
    // The call runs under eventsLock, so Abandon waits for a report in progress and no report
    // starts after it returns.
    std::lock_guard guard(eventsLock);
    if (events)
      call(*events);
  }
  void Message(const std::string& text) {
    Tell([&](IPlayerEvents& e) { e.PlayerMessage(text); });
  }
  void Report(const char* format, int code, const std::string& text) {
    char message[512];
    std::snprintf(message, sizeof message, format, code, text.c_str());
    Message(message);
  }
  void Abandon() {
    std::lock_guard guard(eventsLock);
    events = nullptr;
  }
  void ThreadEnded() {
    std::lock_guard guard(endLock);
    --running;
    ended.notify_all();
  }
  // True once every thread counted in running has finished its body, false when `limit` passes
  // first.
  bool WaitEnded(milliseconds limit) {
    std::unique_lock guard(endLock);
    return ended.wait_for(guard, limit, [this] { return running == 0; });
  }
  std::int64_t Position() const {
    std::lock_guard guard(lock);
    return playPosition;
  }

  const PreviewSource source;
  const std::int64_t trackStartPerChannel;
  const PreviewOutputFactory output;
  // A playback given up on while its device was still held: waited for (a while) before
  // this one opens the device. Only the play thread touches it once the threads run.
  std::shared_ptr<Playback> predecessor;

  mutable std::mutex lock;  // guards ring against Reset, the seek request and playPosition
  PreviewRing ring;
  // Where the player slider asked the decoder to go (relative to the track, per channel),
  // kept apart from the decoder's own position so that no request is overwritten.
  std::int64_t seekTarget = 0;
  bool seekRequested = false;
  std::int64_t playPosition = 0;  // tenths
  // playing is the stop signal for both threads; decoding stays true until the decoder ends and
  // tells the play thread whether a short ring will still fill.
  std::atomic<bool> playing{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> decoding{false};
  std::atomic<int> volume{100};

  std::mutex endLock;
  std::condition_variable ended;
  int running = 0;  // threads that have not finished their work

  std::mutex eventsLock;
  IPlayerEvents* events;  // none once abandoned
};

namespace {

using Playback = CPreviewPlayer::Playback;

void DecodeBody(Playback& p) {
  struct DecodingEnds {
    std::atomic<bool>& flag;
    ~DecodingEnds() { flag.store(false, std::memory_order_release); }
  } ends{p.decoding};
  // Clearing playing also ends the play thread, which then reports PlaybackEnded.
  auto fail = [&p](const std::string& text) {
    p.paused.store(false, std::memory_order_release);
    p.playing.store(false, std::memory_order_release);
    p.Message(text);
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
  const PreviewSource& source = p.source;
  if (!ConfigureScanDecoder(decoder.get(), source.sampleRate, source.channels, MPG123_ENC_FLOAT_32))
    return fail(kPlayerInvalidFormatMessage);
  // The decoder sees only the stream's frames, as the scan's decoders do: garbage between
  // them would play as noise, and every position after it would be late.
  const std::optional<DecodableFrames> frames =
      FindDecodableFrames(source.path, [&p] { return p.playing.load(std::memory_order_acquire); });
  // A stop during the frame search ends the thread without a message.
  if (!p.playing.load(std::memory_order_acquire))
    return;
  // Without a frame list the whole file goes to the decoder through OpenBufferedFile.
  const int opened = frames ? OpenFileRuns(decoder.get(), source.path, frames->runs)
                            : OpenBufferedFile(decoder.get(), source.path);
  if (opened != MPG123_OK) {
    std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat, mpg123_strerror(decoder.get()));
    return fail(text);
  }

  const int channels = source.channels;
  const std::int64_t length = static_cast<std::int64_t>(source.lengthSamples);
  const bool limited = source.isCueTrack;
  std::int64_t allowance = 0;  // floats still to hand out (cue tracks only)
  const std::size_t blockFloats =
      std::max<std::size_t>(mpg123_outblock(decoder.get()), 4608) / sizeof(float);
  std::vector<float> block(blockFloats);
  bool firstSeek = true;

  while (p.playing.load(std::memory_order_acquire)) {
    {
      std::lock_guard guard(p.lock);
      const std::int64_t here =
          static_cast<std::int64_t>(mpg123_tell(decoder.get())) - p.trackStartPerChannel;
      // far means more than one second of per-channel samples between the decoder and the target;
      // at 44100 Hz a request 30000 samples away is dropped.
      const bool far = std::llabs(p.seekTarget - here) > source.sampleRate;
      // The first pass always seeks, to the start Play put in seekTarget; later requests count
      // only when far, and the request flag is cleared either way.
      const bool seek = firstSeek || (p.seekRequested && far);
      firstSeek = false;
      p.seekRequested = false;
      if (seek) {
        if (mpg123_seek(decoder.get(), static_cast<off_t>(p.trackStartPerChannel + p.seekTarget),
                        SEEK_SET) < 0) {
          std::snprintf(text, sizeof text, kPlayerMpg123TroubleFormat,
                        mpg123_strerror(decoder.get()));
          return fail(text);
        }
        // Samples decoded at the old position are dropped, and the position comes from where the
        // decoder actually landed: 441000 at 44100 Hz gives 100 tenths.
        p.ring.Reset();
        const std::int64_t at =
            static_cast<std::int64_t>(mpg123_tell(decoder.get())) - p.trackStartPerChannel;
        p.playPosition = std::max<std::int64_t>(0, at) * 10 / source.sampleRate;
        // Floats left to the track's end: length 1000000, target 400000, stereo gives 1200000.
        // Only cue tracks read it.
        allowance = (length - p.seekTarget) * channels;
      }
    }
    // A cue track stops at its own end instead of running into the next track of the image.
    if (limited && allowance <= 0)
      break;
    std::size_t want = blockFloats;
    if (limited)
      want = static_cast<std::size_t>(
          std::min<std::int64_t>(allowance, static_cast<std::int64_t>(want)));
    // Without room for a full read it waits a millisecond and loops, which also picks up a stop or
    // a seek made meanwhile.
    if (p.ring.FreeRoom() < want) {
      std::this_thread::sleep_for(milliseconds(1));
      continue;
    }
    // The read and the ring write happen under the lock the play thread and Seek also take, so
    // neither sees the ring half written.
    std::lock_guard guard(p.lock);
    std::size_t bytes = 0;
    const int result = mpg123_read(decoder.get(), reinterpret_cast<unsigned char*>(block.data()),
                                   want * sizeof(float), &bytes);
    const std::size_t count = bytes / sizeof(float);
    p.ring.Write(block.data(), count);
    allowance -= static_cast<std::int64_t>(count);
    // A format change is no end; any other result but OK, such as the end of the stream or an
    // error, ends decoding and the play thread plays out the rest.
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (result != MPG123_OK)
      break;
  }
}

void DecodeThread(Playback& p) {
  try {
    DecodeBody(p);
  } catch (...) {
    // An exception ends the whole playback, not only decoding: playing is cleared so the play
    // thread stops too.
    p.decoding.store(false, std::memory_order_release);
    p.paused.store(false, std::memory_order_release);
    p.playing.store(false, std::memory_order_release);
    p.Message(kPlayingErrorMessage);
  }
}

void PlayBody(Playback& p, int deviceNumber) {
  // A stream of the playback before that is still being closed may hold the device.
  if (std::shared_ptr<Playback> before = std::move(p.predecessor)) {
    for (int waited = 0; waited < 1000 && p.playing.load(std::memory_order_acquire); waited += 20)
      if (before->WaitEnded(milliseconds(20)))
        break;
  }
  const int channels = p.source.channels;
  std::unique_ptr<IPreviewOutput> output = p.output();
  int error = output->Open(deviceNumber, channels, p.source.sampleRate);
  // playing stays true on this return; PlayThread clears it afterwards, which also ends the
  // decoder.
  if (error != 0) {
    p.Report(kOpenStreamFailedFormat, error, output->ErrorText(error));
    return;
  }
  // The stream starts only after 200 ms, during which the decoder keeps filling the ring; a stop
  // in that time skips Start.
  bool stopped = !SleepWhile(p.playing, milliseconds(200));
  if (!stopped && (error = output->Start()) != 0) {
    p.Report(kStartStreamFailedFormat, error, output->ErrorText(error));
    stopped = true;
  }
  // A tenth of a second of interleaved floats: stereo at 44100 Hz gives 8820 floats, 4410 frames,
  // and each chunk advances the position by one tenth.
  const std::size_t chunk =
      static_cast<std::size_t>(channels) * static_cast<std::size_t>(p.source.sampleRate) / 10;
  std::vector<float> samples(chunk);
  bool reachedEnd = false;
  while (!stopped && p.playing.load(std::memory_order_acquire)) {
    // While paused nothing is read and the position stays where it is.
    if (p.paused.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(milliseconds(20));
      continue;
    }
    std::size_t take = chunk;
    bool last = false;
    std::int64_t position = 0;
    {
      std::unique_lock guard(p.lock);
      const std::size_t readable = p.ring.Readable();
      // A short ring is waited for while the decoder runs; once it has ended, whatever remains is
      // the last chunk.
      if (readable < chunk) {
        if (p.decoding.load(std::memory_order_acquire)) {
          guard.unlock();
          std::this_thread::sleep_for(milliseconds(5));
          continue;
        }
        take = readable;
        last = true;
      }
      position = ++p.playPosition;
      p.ring.Read(samples.data(), take);
    }
    if (last) {
      reachedEnd = true;
      // This chunk ends the playback; no position is reported for it.
      p.playing.store(false, std::memory_order_release);
    } else if (p.playing.load(std::memory_order_acquire))
      p.Tell([position](IPlayerEvents& e) { e.PlayPosition(position); });
    const int volume = p.volume.load(std::memory_order_relaxed);
    if (volume != 100) {
      const float gain = static_cast<float>(volume) / 100.0f;
      for (std::size_t i = 0; i < take; ++i)
        samples[i] *= gain;
    }
    // An empty last chunk has nothing to write.
    if (take == 0)
      break;
    // Write counts frames, so the float count is divided by the channel count.
    error = output->Write(samples.data(), take / static_cast<std::size_t>(channels));
    if (error != 0) {
      p.Report(kWriteStreamFailedFormat, error, output->ErrorText(error));
      break;
    }
  }
  // Played to the end: let the device finish; stopped by the user: drop what is queued.
  if ((error = output->Stop(reachedEnd)) != 0)
    p.Report(kStopStreamFailedFormat, error, output->ErrorText(error));
  if ((error = output->Close()) != 0)
    p.Report(kCloseStreamFailedFormat, error, output->ErrorText(error));
}

void PlayThread(Playback& p, int deviceNumber) {
  // The device must never wait for this thread; without the privilege it stays as it is.
  ApplyThreadPriority(ThreadPriorityFromSetting(5));
  try {
    PlayBody(p, deviceNumber);
  } catch (...) {
    p.Message(kPlayingErrorMessage);
  }
  // Cleared however the body ended, so the decoder stops and Playing turns false before
  // PlaybackEnded is reported.
  p.paused.store(false, std::memory_order_release);
  p.playing.store(false, std::memory_order_release);
  p.Tell([](IPlayerEvents& e) { e.PlaybackEnded(); });
}

// Runs `body` on a thread that shares the playback and is counted while it lives.
std::thread Launch(std::shared_ptr<Playback> playback, std::function<void(Playback&)> body) {
  // Counted before the thread exists, so PreviewThreadsAlive never misses a starting thread.
  threadsAlive.fetch_add(1, std::memory_order_acq_rel);
  try {
    // The lambda holds its own shared_ptr, so the Playback outlives a player that abandoned it.
    return std::thread([playback, body = std::move(body)] {
      body(*playback);
      playback->ThreadEnded();
      threadsAlive.fetch_sub(1, std::memory_order_acq_rel);
    });
  } catch (...) {
    // A thread that could not be created counts as ended, so WaitEnded does not wait for it.
    threadsAlive.fetch_sub(1, std::memory_order_acq_rel);
    playback->ThreadEnded();
    throw;
  }
}

}  // namespace

std::size_t PreviewRingCapacity(int sampleRate, int channels) {
  // x is half a second of floats: 44100 Hz stereo gives 44100, log2 of 15.4 truncates to 15, so
  // the capacity is 2^16 - 1 = 65535 floats.
  const double x = static_cast<double>(sampleRate) * channels * 0.5;
  // A zero rate or channel count leaves no logarithm to take; the ring then holds one float.
  if (x < 1)
    return 1;
  const int bits = static_cast<int>(std::log2(x)) + 1;
  return (static_cast<std::size_t>(1) << bits) - 1;
}

std::int64_t DurationTenths(std::uint64_t lengthSamples, int sampleRate) {
  if (sampleRate <= 0)
    return 0;
  // Rounded to the nearest tenth: 445000 samples at 44100 Hz give 100.9 + 0.5, truncated to 101.
  return static_cast<std::int64_t>(static_cast<long double>(lengthSamples) * 10 / sampleRate +
                                   0.5L);
}

CPreviewPlayer::CPreviewPlayer(const PreviewSource& source, IPlayerEvents& events,
                               PreviewOutputFactory output)
    : source_(source),
      events_(events),
      output_(std::move(output)),
      durationTenths_(sundrel::DurationTenths(source.lengthSamples, source.sampleRate)) {}

CPreviewPlayer::~CPreviewPlayer() {
  Stop();
}

// Joins both threads when they finish their bodies within kStopWaitMs; otherwise cuts off the
// events port, detaches them and keeps their Playback in abandoned_, leaving playback_ empty so
// Playing and Paused turn false.
void CPreviewPlayer::WaitOrAbandon() {
  if (!playThread_.joinable() && !decodeThread_.joinable())
    return;
  if (playback_->WaitEnded(milliseconds(kStopWaitMs))) {
    if (playThread_.joinable())
      playThread_.join();
    if (decodeThread_.joinable())
      decodeThread_.join();
    return;
  }
  // Held by the device or the file: the threads finish on their own, with the playback they
  // share, and tell no one.
  playback_->Abandon();
  if (playThread_.joinable())
    playThread_.detach();
  if (decodeThread_.joinable())
    decodeThread_.detach();
  abandoned_ = std::move(playback_);
}

bool CPreviewPlayer::Play(int deviceNumber, std::uint64_t fromSample) {
  // Only mono and stereo with a positive rate are played; the rate check also guards the divisions
  // below.
  if (Playing() || source_.sampleRate <= 0 || (source_.channels != 1 && source_.channels != 2))
    return false;
  WaitOrAbandon();  // the threads of a playback that ended by itself
  fromSample = std::min(fromSample, source_.lengthSamples);
  auto playback = std::make_shared<Playback>(source_, events_, output_);
  // The new play thread waits for an abandoned playback before opening the device; abandoned_ is
  // left empty.
  playback->predecessor = std::move(abandoned_);
  playback->seekTarget = static_cast<std::int64_t>(fromSample);
  // The position shown until the decoder seeks: sample 88200 at 44100 Hz is 20 tenths.
  playback->playPosition = static_cast<std::int64_t>(fromSample) * 10 / source_.sampleRate;
  playback->volume.store(volume_, std::memory_order_relaxed);
  playback->playing.store(true, std::memory_order_release);
  playback->decoding.store(true, std::memory_order_release);
  // Set before either thread starts, so WaitEnded waits for both.
  playback->running = 2;
  playback_ = playback;
  decodeThread_ = Launch(playback, [](Playback& p) { DecodeThread(p); });
  playThread_ = Launch(playback, [deviceNumber](Playback& p) { PlayThread(p, deviceNumber); });
  return true;
}

bool CPreviewPlayer::Playing() const {
  return playback_ && playback_->playing.load(std::memory_order_acquire);
}

bool CPreviewPlayer::Paused() const {
  return playback_ && playback_->paused.load(std::memory_order_acquire);
}

bool CPreviewPlayer::TogglePause() {
  if (!Playing())
    return false;
  // Only the user-interface thread sets paused to true; the play thread only clears it when the
  // playback ends.
  const bool now = !playback_->paused.load(std::memory_order_acquire);
  playback_->paused.store(now, std::memory_order_release);
  return now;
}

void CPreviewPlayer::Stop() {
  if (!playback_)
    return;
  // All three flags drop, so each loop sees the stop at its next check and the play thread does
  // not wait on a short ring.
  playback_->decoding.store(false, std::memory_order_release);
  playback_->paused.store(false, std::memory_order_release);
  playback_->playing.store(false, std::memory_order_release);
  WaitOrAbandon();
}

void CPreviewPlayer::Seek(std::uint64_t sample) {
  if (!playback_)
    return;
  // The decoder acts on it at its next pass and drops it when within a second of its position; of
  // several requests made before then only the last counts.
  sample = std::min(sample, source_.lengthSamples);
  std::lock_guard guard(playback_->lock);
  playback_->seekTarget = static_cast<std::int64_t>(sample);
  playback_->seekRequested = true;
}

void CPreviewPlayer::SeekTenths(std::int64_t tenths) {
  if (tenths < 0)
    tenths = 0;
  // 25 tenths at 44100 Hz is 110250 samples; negative times mean the start.
  Seek(static_cast<std::uint64_t>(static_cast<double>(tenths) * source_.sampleRate * 0.1));
}

void CPreviewPlayer::SetVolume(int percent) {
  // Kept for the next Play; relaxed order suffices because only the value itself is read.
  volume_ = percent;
  if (playback_)
    playback_->volume.store(percent, std::memory_order_relaxed);
}

std::int64_t CPreviewPlayer::PlayPositionTenths() const {
  // 0 before the first Play and after an abandon.
  return playback_ ? playback_->Position() : 0;
}

}  // namespace sundrel
