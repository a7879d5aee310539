#include "gui/desktop/end_sounds.h"

namespace sundrel::desktop {

namespace {

// How often the end of the information sound is looked for before the beeps start.
constexpr std::chrono::milliseconds kPollInterval(50);

}  // namespace

CEndSounds::CEndSounds(std::unique_ptr<ISoundPlayer> player, std::chrono::milliseconds beepInterval,
                       QObject* parent)
    : QObject(parent), player_(std::move(player)) {
  waitForInformation_.setInterval(kPollInterval);
  connect(&waitForInformation_, &QTimer::timeout, this, [this] {
    if (!player_->Playing()) {
      waitForInformation_.stop();
      StartBeeps();
    }
  });
  beepTimer_.setInterval(beepInterval);
  connect(&beepTimer_, &QTimer::timeout, this, &CEndSounds::BeepOnce);
}

void CEndSounds::Play(int beepCount, bool informationSound) {
  waitForInformation_.stop();
  beepTimer_.stop();
  player_->Stop();
  beepsLeft_ = beepCount > 0 ? beepCount : 0;
  if (informationSound && player_->Play(kInformationSound)) {
    waitForInformation_.start();
    return;
  }
  StartBeeps();
}

void CEndSounds::StartBeeps() {
  if (beepsLeft_ == 0)
    return;
  BeepOnce();
  if (beepsLeft_ > 0)
    beepTimer_.start();
}

void CEndSounds::BeepOnce() {
  // Each beep takes its 500 ms slot; a theme sound that is longer is cut, not queued.
  player_->Stop();
  if (!player_->Play(kBeepSound)) {
    // No device or no such sound: the remaining beeps would fail the same way.
    beepsLeft_ = 0;
    beepTimer_.stop();
    return;
  }
  if (--beepsLeft_ == 0)
    beepTimer_.stop();
}

}  // namespace sundrel::desktop
