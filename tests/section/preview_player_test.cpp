// The player against a sound card of the test's own: an ALSA configuration whose default
// device writes what it is given into a file (over the null device), so that the samples
// PortAudio played can be compared with libmpg123's own decode.
#include "app/section/preview_player.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/section/audio_devices.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/mpg123_library.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingEvents : public IPlayerEvents {
 public:
  void PlayPosition(std::int64_t tenths) override {
    std::lock_guard guard(lock_);
    positions.push_back(tenths);
    changed_.notify_all();
  }
  void PlaybackEnded() override {
    std::lock_guard guard(lock_);
    ++ended;
    changed_.notify_all();
  }
  void PlayerMessage(const std::string& text) override {
    std::lock_guard guard(lock_);
    messages.push_back(text);
  }
  bool WaitEnded(std::chrono::seconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] { return ended > 0; });
  }
  bool WaitPositions(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [&] { return positions.size() >= count; });
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::int64_t> positions;
  std::vector<std::string> messages;
  int ended = 0;
};

// A private ALSA configuration; `capture` empty gives one without a usable device: its only
// PCM names a card that is not there (PortAudio 19.7 asserts on a configuration that names
// no PCM at all).
void UseAlsaConfiguration(const test::TempDir& dir, const fs::path& capture) {
  const fs::path config = dir / "asound.conf";
  std::ofstream out(config);
  if (!capture.empty()) {
    out << "pcm.!default {\n  type file\n  slave.pcm \"capturenull\"\n  file \"" << capture.string()
        << "\"\n  format \"raw\"\n}\n"
        << "pcm.capturenull {\n  type null\n}\n";
  } else {
    out << "pcm.!default {\n  type hw\n  card 99\n}\n";
  }
  out.close();
  ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

std::vector<float> ReadFloats(const fs::path& path) {
  std::vector<float> samples;
  std::ifstream in(path, std::ios::binary);
  float value = 0;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value))
    samples.push_back(value);
  return samples;
}

// libmpg123's decode of the whole file, set up as the player sets its decoder up.
std::vector<float> DecodeFloats(const fs::path& path, int rate, int channels) {
  EnsureMpg123Initialized();
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  std::vector<float> all;
  if (ConfigureScanDecoder(handle, rate, channels, MPG123_ENC_FLOAT_32) &&
      mpg123_open(handle, path.c_str()) == MPG123_OK) {
    std::vector<float> block(4608);
    std::size_t bytes = 0;
    int result = MPG123_OK;
    do {
      result = mpg123_read(handle, reinterpret_cast<unsigned char*>(block.data()),
                           block.size() * sizeof(float), &bytes);
      all.insert(all.end(), block.begin(),
                 block.begin() + static_cast<std::ptrdiff_t>(bytes / sizeof(float)));
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return all;
}

bool WaitForNoPreviewThreads(std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (PreviewThreadsAlive() > 0) {
    if (std::chrono::steady_clock::now() > until)
      return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A sound card of the test's own. The first stream it opens hangs in its first write until
// the test releases it (at most a minute), as a stalled device or driver does; later
// streams take everything at once and count the frames.
class CFakeCard {
 public:
  PreviewOutputFactory Factory() {
    return [this] {
      std::lock_guard guard(lock_);
      return std::make_unique<Output>(*this, opened_++ == 0);
    };
  }
  bool WaitStalled(std::chrono::seconds limit) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, limit, [this] { return stalled_; });
  }
  void Release() {
    std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }
  std::size_t FramesWritten() {
    std::lock_guard guard(lock_);
    return frames_;
  }
  bool StalledWriteReturned() {
    std::lock_guard guard(lock_);
    return stallReturned_;
  }

 private:
  class Output : public IPreviewOutput {
   public:
    Output(CFakeCard& card, bool stalls) : card_(card), stalls_(stalls) {}
    int Open(int, int, int) override { return 0; }
    int Start() override { return 0; }
    int Write(const float*, std::size_t frames) override {
      std::unique_lock guard(card_.lock_);
      if (stalls_) {
        card_.stalled_ = true;
        card_.changed_.notify_all();
        card_.changed_.wait_for(guard, 60s, [this] { return card_.released_; });
        card_.stallReturned_ = true;
      } else {
        card_.frames_ += frames;
      }
      return 0;
    }
    int Stop(bool) override { return 0; }
    int Close() override { return 0; }
    std::string ErrorText(int) const override { return {}; }

   private:
    CFakeCard& card_;
    const bool stalls_;
  };

  std::mutex lock_;
  std::condition_variable changed_;
  int opened_ = 0;
  bool stalled_ = false;
  bool released_ = false;
  bool stallReturned_ = false;
  std::size_t frames_ = 0;
};

PreviewSource SourceOf(const fs::path& path) {
  PreviewSource source;
  source.path = path.string();
  source.sampleRate = 44100;
  source.channels = 2;
  source.lengthSamples = 6 * 44100;
  return source;
}

class PreviewPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    capture_ = dir_ / "capture.raw";
    UseAlsaConfiguration(dir_, capture_);
    devices_.List(prompts_);
    ASSERT_TRUE(devices_.PlaybackAvailable()) << "no device from the private ALSA configuration";
    ASSERT_TRUE(prompts_.messages.empty());
    device_ = devices_.Devices().at(static_cast<std::size_t>(devices_.DefaultIndex())).deviceNumber;
  }

  test::TempDir dir_;
  fs::path capture_;
  test::CScriptedPrompts prompts_;
  CAudioDevices devices_;
  int device_ = -1;
};

TEST_F(PreviewPlayerTest, PlaysFromASeekPositionExactlyWhatTheDecoderGives) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  RecordingEvents events;
  const std::uint64_t from = 2 * 44100 + 123;
  {
    CPreviewPlayer player(SourceOf(file), events);
    ASSERT_TRUE(player.Play(device_, from));
    ASSERT_TRUE(events.WaitEnded(30s));
    EXPECT_FALSE(player.Playing());
  }
  EXPECT_TRUE(events.messages.empty()) << events.messages.front();

  const std::vector<float> decoded = DecodeFloats(file, 44100, 2);
  ASSERT_GT(decoded.size(), 2 * from + 44100);
  const std::vector<float> expected(decoded.begin() + static_cast<std::ptrdiff_t>(2 * from),
                                    decoded.end());
  std::vector<float> captured = ReadFloats(capture_);
  // The device may have been given silence before the first chunk.
  std::size_t lead = 0;
  while (lead < captured.size() && captured[lead] == 0.0f && expected.front() != 0.0f)
    ++lead;
  captured.erase(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(lead));
  ASSERT_GE(captured.size(), expected.size());
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    mismatches += captured[i] != expected[i];
  EXPECT_EQ(mismatches, 0u);
  // Positions count tenths from the start of the file.
  ASSERT_FALSE(events.positions.empty());
  EXPECT_EQ(events.positions.front(), 21);
}

TEST_F(PreviewPlayerTest, PauseHoldsStopEndsAndJoins) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  RecordingEvents events;
  CPreviewPlayer player(SourceOf(file), events);
  ASSERT_TRUE(player.Play(device_, 0));
  ASSERT_TRUE(events.WaitPositions(3, 20s));
  ASSERT_TRUE(player.TogglePause());
  std::this_thread::sleep_for(300ms);
  const auto held = fs::file_size(capture_);
  const std::size_t positions = events.positions.size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(fs::file_size(capture_), held);
  EXPECT_EQ(events.positions.size(), positions);
  EXPECT_TRUE(player.Playing());
  EXPECT_FALSE(player.TogglePause());
  player.Stop();
  EXPECT_FALSE(player.Playing());
  // Joined, or left to close the stream on its own (then it tells nothing more).
  ASSERT_TRUE(WaitForNoPreviewThreads(20s));
  EXPECT_LE(events.ended, 1);
  // Nothing moves any more.
  const auto stopped = fs::file_size(capture_);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(fs::file_size(capture_), stopped);
  EXPECT_LT(stopped, 6u * 44100 * 2 * sizeof(float));
  // Play is possible again after a stop.
  ASSERT_TRUE(player.Play(device_, 5 * 44100));
  EXPECT_TRUE(events.WaitEnded(20s));
}

std::vector<float> WithoutTrailingZeros(std::vector<float> samples) {
  while (!samples.empty() && samples.back() == 0.0f)
    samples.pop_back();
  return samples;
}

TEST_F(PreviewPlayerTest, TheSliderSeeksWhenItMovesMoreThanASecond) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  RecordingEvents events;
  const std::uint64_t target = 4 * 44100;
  {
    CPreviewPlayer player(SourceOf(file), events);
    ASSERT_TRUE(player.Play(device_, 0));
    ASSERT_TRUE(events.WaitPositions(3, 20s));
    ASSERT_TRUE(player.TogglePause());
    player.SeekTenths(40);
    ASSERT_FALSE(player.TogglePause());
    ASSERT_TRUE(events.WaitEnded(30s));
  }
  const std::vector<float> decoded = WithoutTrailingZeros(DecodeFloats(file, 44100, 2));
  const std::vector<float> captured = WithoutTrailingZeros(ReadFloats(capture_));
  const std::vector<float> tail(decoded.begin() + 2 * target, decoded.end());
  ASSERT_GT(captured.size(), tail.size());
  // It ends with exactly the decode from the target on, and skipped some of the file.
  EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), captured.rbegin()));
  EXPECT_LT(captured.size(), decoded.size() - 44100);
  // The position jumps to the target.
  EXPECT_NE(std::find(events.positions.begin(), events.positions.end(), 41),
            events.positions.end());
}

TEST_F(PreviewPlayerTest, VolumeScalesEverySample) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  RecordingEvents events;
  const std::uint64_t from = 5 * 44100;
  {
    CPreviewPlayer player(SourceOf(file), events);
    player.SetVolume(50);
    ASSERT_TRUE(player.Play(device_, from));
    ASSERT_TRUE(events.WaitEnded(30s));
  }
  const std::vector<float> decoded = DecodeFloats(file, 44100, 2);
  const std::vector<float> captured = ReadFloats(capture_);
  std::size_t lead = 0;
  while (lead < captured.size() && captured[lead] == 0.0f)
    ++lead;
  const std::size_t first = 2 * from;
  // Skip to the first sample that is not zero in the decode, as the capture was.
  std::size_t at = first;
  while (at < decoded.size() && decoded[at] == 0.0f)
    ++at;
  ASSERT_LT(lead + 1000, captured.size());
  for (std::size_t i = 0; i < 1000; ++i)
    ASSERT_EQ(captured[lead + i], decoded[at + i] * 0.5f) << i;
}

TEST_F(PreviewPlayerTest, ACueTrackPlaysFromItsStartForItsLength) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  RecordingEvents events;
  PreviewSource source = SourceOf(file);
  source.isCueTrack = true;
  source.trackStartSample = 2 * 44100;  // interleaved: one second in
  source.lengthSamples = 2 * 44100;
  {
    CPreviewPlayer player(source, events);
    EXPECT_EQ(player.DurationTenths(), 20);
    ASSERT_TRUE(player.Play(device_, 0));
    ASSERT_TRUE(events.WaitEnded(30s));
  }
  const std::vector<float> decoded = DecodeFloats(file, 44100, 2);
  const std::vector<float> expected(decoded.begin() + 2 * 44100, decoded.begin() + 6 * 44100);
  std::vector<float> captured = ReadFloats(capture_);
  std::size_t lead = 0;
  while (lead < captured.size() && captured[lead] == 0.0f && expected.front() != 0.0f)
    ++lead;
  captured.erase(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(lead));
  ASSERT_GE(captured.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), captured.begin()));
  // Nothing past the track's end but the device's own silence.
  EXPECT_TRUE(std::all_of(captured.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                          captured.end(), [](float v) { return v == 0.0f; }));
  ASSERT_FALSE(events.positions.empty());
  EXPECT_EQ(events.positions.front(), 1);  // tenths from the track's start
  EXPECT_LE(events.positions.back(), 20);
}

// The card must outlive the abandoned threads: it is the test's, not the player's.
TEST_F(PreviewPlayerTest, StopGivesUpOnAStalledDeviceAndItsThreadsTellNothingMore) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  CFakeCard card;
  RecordingEvents events;
  auto player = std::make_unique<CPreviewPlayer>(SourceOf(file), events, card.Factory());
  ASSERT_TRUE(player->Play(device_, 0));
  ASSERT_TRUE(card.WaitStalled(20s));
  const auto before = std::chrono::steady_clock::now();
  player->Stop();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, 500ms) << "Stop waited for a device that does not return";
  EXPECT_FALSE(player->Playing());
  player.reset();  // the abandoned threads must not need it
  std::size_t positions = 0;
  {
    std::lock_guard guard(events.lock_);
    positions = events.positions.size();
    EXPECT_EQ(events.ended, 0);
  }
  EXPECT_FALSE(card.StalledWriteReturned());
  EXPECT_GT(PreviewThreadsAlive(), 0);

  // PortAudio is not restarted under the stream: the list stays, although the devices
  // it would find now are gone.
  UseAlsaConfiguration(dir_, {});
  const std::size_t listed = devices_.Devices().size();
  devices_.List(prompts_);
  EXPECT_TRUE(prompts_.messages.empty());
  EXPECT_EQ(devices_.Devices().size(), listed);

  card.Release();
  ASSERT_TRUE(WaitForNoPreviewThreads(20s));
  EXPECT_TRUE(card.StalledWriteReturned());
  {
    std::lock_guard guard(events.lock_);
    EXPECT_EQ(events.ended, 0);
    EXPECT_EQ(events.positions.size(), positions);
    EXPECT_TRUE(events.messages.empty());
  }
  // Once the threads have ended, a new listing starts PortAudio afresh and finds no device.
  devices_.List(prompts_);
  EXPECT_FALSE(devices_.PlaybackAvailable());
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, kNoDeviceMessage);
}

TEST_F(PreviewPlayerTest, PlayAfterAnAbandonedPlaybackStartsAfresh) {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  CFakeCard card;
  RecordingEvents events;
  {
    CPreviewPlayer player(SourceOf(file), events, card.Factory());
    ASSERT_TRUE(player.Play(device_, 0));
    ASSERT_TRUE(card.WaitStalled(20s));
    player.Stop();
    ASSERT_FALSE(player.Playing());
    const std::uint64_t from = 5 * 44100;
    ASSERT_TRUE(player.Play(device_, from));
    EXPECT_TRUE(player.Playing());
    ASSERT_TRUE(events.WaitEnded(30s));
    EXPECT_FALSE(player.Playing());
    // The whole rest of the file reached the second stream, the first still hangs.
    const std::size_t decoded = DecodeFloats(file, 44100, 2).size() / 2;
    EXPECT_EQ(card.FramesWritten(), decoded - from);
    EXPECT_FALSE(card.StalledWriteReturned());
  }
  card.Release();
  ASSERT_TRUE(WaitForNoPreviewThreads(20s));
  std::lock_guard guard(events.lock_);
  EXPECT_EQ(events.ended, 1);
  EXPECT_TRUE(events.messages.empty());
}

TEST(PreviewPlayerDevices, NoDeviceIsToldOnceAndLeavesNoPlayback) {
  test::TempDir dir;
  UseAlsaConfiguration(dir, {});
  test::CScriptedPrompts prompts;
  CAudioDevices devices;
  devices.List(prompts);
  EXPECT_FALSE(devices.PlaybackAvailable());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, kNoDeviceMessage);
  EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);
  EXPECT_EQ(devices.ChosenIndex(0), -1);
}

TEST(PreviewPlayerFigures, RingAndDuration) {
  EXPECT_EQ(PreviewRingCapacity(44100, 2), 65535u);
  EXPECT_EQ(PreviewRingCapacity(22050, 1), 16383u);
  EXPECT_EQ(DurationTenths(44100 * 61 + 22050, 44100), 615);
}

}  // namespace
}  // namespace sundrel
