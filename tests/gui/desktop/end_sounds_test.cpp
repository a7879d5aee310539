// The end-of-job sounds are scheduled, not played in a blocking loop: the information sound
// first, the beeps after it has ended, each in its own slot, and nothing more once the
// player has no device.
#include <QCoreApplication>
#include <QtTest>
#include <memory>

#include "gui/desktop/end_sounds.h"

using sundrel::desktop::CEndSounds;
using sundrel::desktop::ISoundPlayer;

namespace {

struct PlayerLog {
  QStringList played;
  int playingPolls = 0;  // how many times the last sound still reports playing
  bool device = true;
};

class CFakePlayer : public ISoundPlayer {
 public:
  explicit CFakePlayer(PlayerLog& log) : log_(log) {}
  bool Play(const char* eventId) override {
    if (!log_.device)
      return false;
    log_.played << eventId;
    return true;
  }
  bool Playing() override { return log_.playingPolls-- > 0; }
  void Stop() override {}

 private:
  PlayerLog& log_;
};

}  // namespace

class EndSoundsTest : public QObject {
  Q_OBJECT

 private slots:
  void informationSoundThenBeeps_data() {
    QTest::addColumn<int>("beeps");
    QTest::addColumn<bool>("information");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing") << 0 << false << QStringList();
    QTest::newRow("information only") << 0 << true << QStringList{"dialog-information"};
    QTest::newRow("beeps only") << 3 << false << QStringList{"bell", "bell", "bell"};
    QTest::newRow("both") << 2 << true << QStringList{"dialog-information", "bell", "bell"};
  }

  void informationSoundThenBeeps() {
    QFETCH(int, beeps);
    QFETCH(bool, information);
    QFETCH(QStringList, expected);
    PlayerLog log;
    log.playingPolls = 3;
    CEndSounds sounds(std::make_unique<CFakePlayer>(log), std::chrono::milliseconds(20));
    sounds.Play(beeps, information);
    // Play returned at once: the information sound is the most that has started, and the
    // beeps wait for it to end.
    QVERIFY(log.played.size() <= 1);
    if (information)
      QCOMPARE(log.played, QStringList{"dialog-information"});
    QTRY_VERIFY(!sounds.busy());
    QCOMPARE(log.played, expected);
    if (information)
      QVERIFY(log.playingPolls < 0);
  }

  void noDeviceMeansSilenceWithoutRetries() {
    PlayerLog log;
    log.device = false;
    int attempts = 0;
    class CCountingPlayer : public CFakePlayer {
     public:
      CCountingPlayer(PlayerLog& log, int& attempts) : CFakePlayer(log), attempts_(attempts) {}
      bool Play(const char* eventId) override {
        ++attempts_;
        return CFakePlayer::Play(eventId);
      }

     private:
      int& attempts_;
    };
    CEndSounds sounds(std::make_unique<CCountingPlayer>(log, attempts),
                      std::chrono::milliseconds(5));
    sounds.Play(120, true);
    QVERIFY(!sounds.busy());
    QCOMPARE(attempts, 2);  // the information sound and the first beep
  }

  // The sound theme through libcanberra on a machine without any sound output: the sounds
  // end at once, quietly.
  void canberraWithoutSoundDeviceEndsQuietly() {
    QTemporaryDir dir;
    QFile emptyAlsaConfig(dir.filePath("asound.conf"));
    QVERIFY(emptyAlsaConfig.open(QIODevice::WriteOnly));
    emptyAlsaConfig.close();
    qputenv("ALSA_CONFIG_PATH", emptyAlsaConfig.fileName().toUtf8());
    qputenv("PULSE_SERVER", dir.filePath("no-such-server").toUtf8());
    CEndSounds sounds(sundrel::desktop::MakeCanberraPlayer(), std::chrono::milliseconds(5));
    sounds.Play(3, true);
    QTRY_VERIFY_WITH_TIMEOUT(!sounds.busy(), 2000);
  }
};

QTEST_MAIN(EndSoundsTest)
#include "end_sounds_test.moc"
