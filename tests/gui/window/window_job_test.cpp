// A job started from the main window gives the same files, byte for byte, as the command line
// given the same settings: both front ends build their jobs through the same models.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/shell/after_done.h"
#include "app/shell/job_journal.h"
#include "gui/window/fallback_job_launcher.h"
#include "gui/window/main_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel::gui {
namespace {

namespace fs = std::filesystem;

// The files of a folder by name, with their bytes.
std::map<std::string, std::vector<std::uint8_t>> FolderContents(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> contents;
  if (!fs::is_directory(folder))
    return contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    contents[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
  return contents;
}

// Ends the modal job window once its job is over, as a user clicking "Close" does; a message
// box that opens meanwhile is recorded and answered with its default button.
class CJobWindowCloser : public QObject {
 public:
  CJobWindowCloser() {
    connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
    timer_.start(50);
  }
  QStringList boxes;

 private:
  void Look() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      box->done(box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::No);
      return;
    }
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button->text() == QLatin1String("Close"))
        button->click();
    }
  }
  QTimer timer_;
};

// A 20-second tone (long enough to cut) copied to "in/tone.mp3" in `work`.
fs::path CopyTwentySecondTone(const test::TempDir& work) {
  const fs::path wav =
      test::MakeWav("window-cut-20s.wav", 44100, 2, {"synth", "20", "sine", "440"});
  const fs::path encoded =
      test::MakeEncoded("window-cut-20s.mp3", wav, "lame", {"--quiet", "-b", "128"});
  fs::create_directories(work / "in");
  const fs::path source = work / "in" / "tone.mp3";
  fs::copy_file(encoded, source);
  return source;
}

// What the launcher asked of the desktop around the job, in order.
class CRecordingAfterDone : public IAfterDonePort {
 public:
  QStringList calls;
  void RequestKeepAwake(bool system, bool display) override {
    calls << QStringLiteral("keep-awake %1 %2").arg(system).arg(display);
  }
  void ReleaseKeepAwake() override { calls << QStringLiteral("release"); }
  void HideMainWindow() override { calls << QStringLiteral("hide"); }
  void ShowMainWindow() override { calls << QStringLiteral("show"); }
  void CloseMainWindow() override { calls << QStringLiteral("close"); }
};

}  // namespace

class WindowJobTest : public QObject {
  Q_OBJECT

 private slots:
  void CutFromTheWindowMatchesTheCommandLine() {
    test::TempDir work;
    const fs::path source = CopyTwentySecondTone(work);
    const std::vector<std::uint8_t> sourceBytes = test::ReadFileBytes(source);
    fs::create_directories(work / "gui-out");
    fs::create_directories(work / "cli-out");

    // The window: 7.5-second pieces into a folder of their own, through its Cut command.
    CMainWindow window(work / "gui-config");
    window.settings().cutMode = 0;
    window.settings().pieceLengthMs = 7500;
    window.settings().cutBesideSource = 0;
    window.settings().cutOutputFolder = (work / "gui-out").string() + "/";
    // "HidWnd", "Power" without "Disp", and "Act" 2: what the desktop is asked follows them.
    window.settings().hideWindowDuringJob = true;
    window.settings().keepDisplayOn = false;
    window.settings().keepSystemAwake = true;
    window.settings().afterDoneAction = 2;
    test::CScriptedPrompts prompts;
    CRecordingAfterDone afterDone;
    CFallbackJobLauncher launcher(&window, prompts, &afterDone);
    window.SetJobLauncher(&launcher);
    window.LoadPaths({QString::fromStdString(source.string())});
    QVERIFY(QTest::qWaitFor([&] { return !window.loading() && window.list().size() == 1; }, 20000));
    {
      CJobWindowCloser closer;
      window.RunCommand(Command::kCut);
      QVERIFY2(closer.boxes.isEmpty(), qPrintable(closer.boxes.join('\n')));
    }
    for (const auto& shown : prompts.messages)
      qWarning("job message: %s", shown.text.c_str());
    QCOMPARE(afterDone.calls, QStringList({"keep-awake 1 0", "hide", "show", "release", "close"}));

    // The command line with the same settings.
    std::string output;
    const int status = test::RunProgram(
        {SUNDREL_CLI_PATH, "cut", "--quiet", "--config-dir", (work / "cli-config").string(),
         "--mode", "time", "--length", "00:00:07.500", "--out-dir",
         (work / "cli-out").string() + "/", source.string()},
        &output);
    QCOMPARE(status, 0);

    const auto fromWindow = FolderContents(work / "gui-out");
    const auto fromCli = FolderContents(work / "cli-out");
    QCOMPARE(fromWindow.size(), std::size_t{3});  // 7.5 + 7.5 + 5 seconds
    QCOMPARE(fromWindow.size(), fromCli.size());
    for (const auto& [name, bytes] : fromCli) {
      const auto found = fromWindow.find(name);
      QVERIFY2(found != fromWindow.end(), name.c_str());
      QVERIFY2(found->second == bytes, name.c_str());
      QVERIFY(!bytes.empty());
    }
    // The source is left as it was.
    QVERIFY(test::ReadFileBytes(source) == sourceBytes);
  }

  // A cut killed after its first piece, then the window's start question answered "Yes":
  // the job runs in the window and the folder ends with the uninterrupted cut's files, the
  // piece finished before the kill kept as it was.
  void AJobCutShortIsOfferedAtStartAndResumed() {
    test::TempDir work;
    const fs::path source = CopyTwentySecondTone(work);
    const auto cut = [&](const fs::path& out) {
      return std::vector<std::string>{SUNDREL_CLI_PATH,
                                      "cut",
                                      "--quiet",
                                      "--config-dir",
                                      (work / "cli-config").string(),
                                      "--length",
                                      "00:00:07.500",
                                      "--out-dir",
                                      out.string() + "/",
                                      source.string()};
    };
    QCOMPARE(test::RunProgram(cut(work / "reference")), 0);
    // This launcher keeps no journal of its own: what an earlier run of the test left is
    // forgotten first, so that the job offered is this run's.
    for (const InterruptedJob& earlier : FindInterruptedJobs(JobJournalFolder()))
      DiscardInterruptedJob(earlier);
    qputenv("SUNDREL_TEST_SIGNAL_AFTER_WRITES", "6");
    const int killed = test::RunProgram(cut(work / "out"));
    qunsetenv("SUNDREL_TEST_SIGNAL_AFTER_WRITES");
    QVERIFY2(killed != 0, "the cut was not cut short");
    // Usually the first piece is finished by then; its check runs beside the copying, so
    // the count is read rather than assumed.
    const std::string first = (work / "out" / "tone Section 001 of 003.mp3").string();
    struct stat before {};
    const bool firstFinished = stat(first.c_str(), &before) == 0;
    int finished = 0;
    for (const auto& [name, bytes] : FolderContents(work / "out"))
      finished += name.front() != '.' ? 1 : 0;

    CMainWindow window(work / "gui-config");
    test::CScriptedPrompts prompts;
    CRecordingAfterDone afterDone;
    CFallbackJobLauncher launcher(&window, prompts, &afterDone);
    window.SetJobLauncher(&launcher);
    {
      CJobWindowCloser closer;
      window.OfferToResume(JobJournalFolder());
      QCOMPARE(closer.boxes, QStringList({QStringLiteral("The last job was interrupted (%1 of 3 "
                                                         "pieces done). Resume it?")
                                              .arg(finished)}));
    }
    for (const InterruptedJob& left : FindInterruptedJobs(JobJournalFolder()))
      DiscardInterruptedJob(left);
    const auto resumed = FolderContents(work / "out");
    const auto reference = FolderContents(work / "reference");
    QStringList names;
    for (const auto& [name, bytes] : resumed)
      names << QString::fromStdString(name) +
                   (reference.count(name) && reference.at(name) == bytes ? "" : " (differs)");
    QVERIFY2(resumed == reference, qPrintable(names.join(", ")));
    if (firstFinished) {
      struct stat after {};
      QVERIFY(stat(first.c_str(), &after) == 0);
      QCOMPARE(after.st_ino, before.st_ino);
      QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
  }
};

}  // namespace sundrel::gui

QTEST_MAIN(sundrel::gui::WindowJobTest)
#include "window_job_test.moc"
