// The sounds at the end of a job: the information sound, then a number of short beeps one
// after another, 500 ms apart. They are scheduled on the GUI thread's timers, so the window
// stays responsive while they play. Without a sound device nothing is heard and nothing is
// reported.
//
// Threads: the GUI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>

namespace sundrel::desktop {

// Plays sound theme events; the player decides where the sound goes.
class ISoundPlayer {
 public:
  virtual ~ISoundPlayer() = default;
  // Starts `eventId` (a freedesktop sound theme name) without waiting; false when it cannot
  // be played at all (no device, no such sound).
  virtual bool Play(const char* eventId) = 0;
  // Whether the last sound started still plays.
  virtual bool Playing() = 0;
  // Stops the last sound started.
  virtual void Stop() = 0;
};

// The freedesktop sound theme through libcanberra.
std::unique_ptr<ISoundPlayer> MakeCanberraPlayer();

inline constexpr const char* kInformationSound = "dialog-information";
inline constexpr const char* kBeepSound = "bell";

class CEndSounds : public QObject {
  Q_OBJECT

 public:
  explicit CEndSounds(std::unique_ptr<ISoundPlayer> player,
                      std::chrono::milliseconds beepInterval = std::chrono::milliseconds(500),
                      QObject* parent = nullptr);

  // Starts the sounds and returns at once; sounds still playing from an earlier call stop.
  void Play(int beepCount, bool informationSound);
  bool busy() const { return waitForInformation_.isActive() || beepTimer_.isActive(); }

 private:
  void StartBeeps();
  void BeepOnce();

  std::unique_ptr<ISoundPlayer> player_;
  QTimer waitForInformation_;
  QTimer beepTimer_;
  int beepsLeft_ = 0;
};

}  // namespace sundrel::desktop
