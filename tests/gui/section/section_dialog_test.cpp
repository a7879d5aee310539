// The section dialog offscreen: its step buttons, list commands and OK, and the whole road
// from Cut Section through the dialog to the cut job's output.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/jobs/file_list.h"
#include "app/jobs/job_builders.h"
#include "app/jobs/pattern_list.h"
#include "app/jobs/task_settings_of.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/source_facts.h"
#include "gui/section/level_strip.h"
#include "gui/section/section_dialog.h"
#include "gui/section/section_editor_port.h"
#include "gui/section/waveform_view.h"
#include "tests/support/fixtures.h"
#include "tests/support/level_albums.h"
#include "tests/support/recording_sink.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {

namespace fs = std::filesystem;

namespace {

// Fills a request for a two-channel file of the given length; samples per 10 ms is the rate times
// 0.01, so 441 at 44100 Hz.
SectionEditorRequest RequestFor(const std::string& path, int rate, std::uint64_t length) {
  SectionEditorRequest request;
  request.path = path;
  request.sampleRate = rate;
  request.channels = 2;
  request.samplesPer10Ms = rate * 0.01;
  request.perChannelSamples = length;
  return request;
}

// qFatal ends the whole run when the name is missing, so every caller can click the result without
// checking for null.
QPushButton* Button(QWidget* dialog, const QString& name) {
  auto* button = dialog->findChild<QPushButton*>(name);
  if (!button)
    qFatal("no button %s", qPrintable(name));
  return button;
}

// setText alone does not emit editingFinished, so the signal is emitted by hand; that is what
// makes the dialog take the typed sample as the new marker position.
void TypePosition(QWidget* dialog, const char* name, std::uint64_t sample) {
  auto* edit = dialog->findChild<QLineEdit*>(name);
  QVERIFY(edit);
  edit->setText(QString::number(sample));
  emit edit->editingFinished();
}

// Collects the byte offset of each audio frame. It starts at the source's first audio frame and
// steps with LocateNext until that returns no frame, so any frame before the first audio frame is
// not in the list.
std::vector<std::uint64_t> WalkOffsets(const fs::path& file) {
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  CFrameStepper stepper(source);
  std::vector<std::uint64_t> offsets;
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = stepper.LocateNext(*frame))
    offsets.push_back(frame->offset);
  return offsets;
}

}  // namespace

class SectionDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void StepButtonsMoveByTheirSamples();
  void ListCommandsAndOkFollowTheRules();
  void WaveformArrivesAndAClickMovesTheNearerMarker();
  void AutomaticThresholdIsShownBesideTheWaveform();
  void CutSectionCutsExactlyTheChosenFrames();
  void PlacementIsRemembered();
  void PlayerControlsFollowThePlayback();
  void InfoLineReadsOnLightAndDarkPalettes();

 private:
  // Shared by every slot. Slots that read messages back use a CScriptedPrompts of their own, so
  // earlier messages cannot leak into their checks.
  CSettings settings_;
  test::CScriptedPrompts prompts_;
};

// Each case starts from a fresh dialog whose markers sit at 0 and the length, 10,000,000. At 22050
// Hz, "+0.1 Second" moves the start to 2205. "+10 Minutes" at 44100 Hz would reach 26,460,000, so
// the start stops at the length. "end +1 Sample" and "start -1 Sample" leave the markers at the
// ends.
void SectionDialogTest::StepButtonsMoveByTheirSamples() {
  struct Case {
    int rate;
    const char* button;
    std::uint64_t start, end;  // positions after the click, from 0 and the length
  } cases[] = {
      {44100, "start +1 Second", 44100, 10000000},
      {44100, "start +0.1 Second", 4410, 10000000},
      {22050, "start +1 Second", 22050, 10000000},
      {22050, "start +0.1 Second", 2205, 10000000},
      {44100, "start +10 Minutes", 10000000, 10000000},
      {44100, "end -1 Second", 0, 10000000 - 44100},
      {22050, "end -10 Seconds", 0, 10000000 - 220500},
      {44100, "end -1000 Samples", 0, 10000000 - 1000},
      {44100, "end +1 Sample", 0, 10000000},
      {44100, "start -1 Sample", 0, 10000000},
  };
  for (const Case& c : cases) {
    // The path is never opened for these checks, so a file that does not exist is enough.
    SectionDialog dialog(RequestFor("/nonexistent.mp3", c.rate, 10000000),
                         {settings_, prompts_, nullptr, {}});
    Button(&dialog, c.button)->click();
    QCOMPARE(dialog.Model().Start(), c.start);
    QCOMPARE(dialog.Model().End(), c.end);
    // Below 2^31 samples the slider's value is the sample position itself.
    QCOMPARE(dialog.findChild<QSlider*>("startSlider")->value(), static_cast<int>(c.start));
    QCOMPARE(dialog.findChild<QLineEdit*>("endSample")->text(), QString::number(c.end));
  }
  // Beyond 2^31 samples the buttons still move by single samples.
  const std::uint64_t huge = 3000000000ull;
  // 3,000,000,000 samples is more than an int slider can hold, so the slider goes through the
  // model's scale, while the model keeps exact positions.
  SectionDialog dialog(RequestFor("/nonexistent.mp3", 44100, huge),
                       {settings_, prompts_, nullptr, {}});
  Button(&dialog, "end -1 Sample")->click();
  QCOMPARE(dialog.Model().End(), huge - 1);
  QCOMPARE(dialog.findChild<QSlider*>("endSlider")->value(),
           dialog.Model().Scale().ToSlider(huge - 1));
  // From huge - 1, ten minutes more stops at the length, which the scale puts at the slider's top,
  // INT32_MAX.
  Button(&dialog, "end +10 Minutes")->click();
  QCOMPARE(dialog.findChild<QSlider*>("endSlider")->value(), INT32_MAX);
  TypePosition(&dialog, "startSample", 2500000001ull);
  // 2,500,000,001 plus 10 gives exactly 2,500,000,011. The step is taken on the exact position,
  // not on a slider value rounded by the scale.
  Button(&dialog, "start +10 Samples")->click();
  QCOMPARE(dialog.Model().Start(), 2500000011ull);
}

void SectionDialogTest::ListCommandsAndOkFollowTheRules() {
  test::CScriptedPrompts prompts;
  SectionDialog dialog(RequestFor("/nonexistent.mp3", 44100, 4410000),
                       {settings_, prompts, nullptr, {}});
  dialog.show();
  auto* list = dialog.findChild<QTreeWidget*>("sectionList");
  QCOMPARE(list->columnCount(), 6);
  QCOMPARE(list->headerItem()->text(3), QString("Starting Sample"));

  // OK with nothing listed keeps the dialog open.
  Button(&dialog, "ok")->click();
  QVERIFY(dialog.isVisible());
  QCOMPARE(prompts.messages.back().text, std::string("Empty Cutting List!"));

  // Equal start and end give a length of 0, which is refused with its own message.
  TypePosition(&dialog, "startSample", 1000);
  TypePosition(&dialog, "endSample", 1000);
  Button(&dialog, "addToList")->click();
  QCOMPARE(prompts.messages.back().text,
           std::string("Invalid Cutting Section!\r\nNonpositive File Length!"));
  // 0.2 s at 44100 Hz is 8820 samples, so 8819 is one sample short and is refused.
  TypePosition(&dialog, "endSample", 1000 + 8819);
  Button(&dialog, "addToList")->click();
  QCOMPARE(prompts.messages.back().text,
           std::string("Too Short Section, The Minimium Length is 0.2 Sec!"));
  QCOMPARE(list->topLevelItemCount(), 0);

  // Row k starts at k * 100000 and is 8820 + k samples long, so row 0 sits exactly at the minimum.
  // Row 2 starts at 200000 / 44100 = 4.5351 s, shown as 00:00:04.535, and is 8822 samples long.
  for (std::uint64_t k = 0; k < 4; ++k) {
    TypePosition(&dialog, "startSample", k * 100000);
    TypePosition(&dialog, "endSample", k * 100000 + 8820 + k);
    Button(&dialog, "addToList")->click();
  }
  QCOMPARE(list->topLevelItemCount(), 4);
  QCOMPARE(list->topLevelItem(2)->text(0), QString("00:00:04.535"));
  QCOMPARE(list->topLevelItem(2)->text(5), QString("8822"));
  // Each cell's tip names its column and gives its whole value.
  QCOMPARE(list->topLevelItem(2)->toolTip(0), QString("Starting Time: 00:00:04.535"));
  QCOMPARE(list->model()->index(2, 5).data(Qt::ToolTipRole).toString(),
           QString("Sample Length: 8822"));
  list->topLevelItem(1)->setSelected(true);
  list->topLevelItem(3)->setSelected(true);
  // Removing rows 1 and 3 leaves rows 0 and 2, so the former row 2, starting at 200000, is now row
  // 1.
  Button(&dialog, "deleteSelected")->click();
  QCOMPARE(list->topLevelItemCount(), 2);
  const std::vector<SectionSpan> left = {{0, 8820}, {200000, 8822}};
  QVERIFY(dialog.Model().Sections() == left);
  QCOMPARE(list->topLevelItem(1)->text(3), QString("200000"));

  Button(&dialog, "ok")->click();
  QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
  QVERIFY(!dialog.isVisible());

  // A second dialog shows that deleteAll empties a list that addToList has filled, and that Cancel
  // ends with Rejected.
  SectionDialog other(RequestFor("/nonexistent.mp3", 44100, 4410000),
                      {settings_, prompts, nullptr, {}});
  other.show();
  Button(&other, "addToList")->click();
  Button(&other, "deleteAll")->click();
  QVERIFY(other.Model().Sections().empty());
  Button(&other, "cancel")->click();
  QCOMPARE(other.result(), static_cast<int>(QDialog::Rejected));
}

void SectionDialogTest::WaveformArrivesAndAClickMovesTheNearerMarker() {
  const fs::path file = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  // The length passed in is one frame more than the walk counts, at 1152 samples per frame.
  const std::uint64_t length = (WalkOffsets(file).size() + 1) * 1152;
  SectionDialog dialog(RequestFor(file.string(), 44100, length),
                       {settings_, prompts_, nullptr, {}});
  dialog.resize(900, 700);
  dialog.show();
  // The spy is attached only after show, so WaveformComplete covers a decode that has already
  // finished.
  QSignalSpy finished(&dialog, &SectionDialog::waveformFinished);
  QVERIFY(dialog.WaveformComplete() || finished.wait(20000));
  WaveformView* view = dialog.Waveform();
  QVERIFY(!view->Buckets().empty());
  // The whole file is decoded by then: every bucket has been reached.
  for (const PeakBucket& bucket : view->Buckets())
    QVERIFY(bucket.min <= bucket.max);
  QVERIFY(view->Verdicts().has_value());
  // No device list is passed (nullptr), so no playback is offered.
  QVERIFY(!dialog.PlaybackAvailable());
  // Without a device the player's controls stay off and the editor works on.
  QVERIFY(!Button(&dialog, "play")->isEnabled());
  QVERIFY(!dialog.findChild<QSlider*>("volume")->isEnabled());

  // A click in the first quarter moves the start, one in the last quarter the end.
  const int x1 = view->width() / 4;
  // The dialog moves whichever marker is nearer to the click. With the markers at 0 and the
  // length, a click at a quarter of the width moves the start, and one at three quarters moves the
  // end.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x1, view->height() / 2));
  QCOMPARE(dialog.Model().Start(), view->SampleAt(x1));
  const int x2 = view->width() * 3 / 4;
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(x2, view->height() / 2));
  QCOMPARE(dialog.Model().End(), view->SampleAt(x2));
  // The second click must leave the start where the first click put it.
  QCOMPARE(dialog.Model().Start(), view->SampleAt(x1));
  // Dragging takes the marker along.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(x2, 10));
  // The move event is built by hand so that it carries the held left button in its button state,
  // which a drag needs.
  QMouseEvent move(QEvent::MouseMove, QPointF(x2 + 40, 10), view->mapToGlobal(QPointF(x2 + 40, 10)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(x2 + 40, 10));
  QCOMPARE(dialog.Model().End(), view->SampleAt(x2 + 40));
}

void SectionDialogTest::AutomaticThresholdIsShownBesideTheWaveform() {
  // Six tracks over hum that the default threshold takes for music.
  const fs::path file = test::HumAlbum();
  const std::uint64_t length = (WalkOffsets(file).size() + 1) * 1152;
  // The setting is changed on a copy, so settings_ stays at its defaults for the other slots.
  CSettings settings = settings_;
  settings.autoThreshold = true;
  SectionDialog dialog(RequestFor(file.string(), 44100, length), {settings, prompts_, nullptr, {}});
  dialog.resize(900, 700);
  dialog.show();
  QSignalSpy finished(&dialog, &SectionDialog::waveformFinished);
  QVERIFY(dialog.WaveformComplete() || finished.wait(20000));
  const std::optional<WaveformVerdicts>& verdicts = dialog.Waveform()->Verdicts();
  QVERIFY(verdicts.has_value());
  QVERIFY(verdicts->thresholdDb.has_value());
  // One piece for each track of the generated album.
  QCOMPARE(verdicts->pieces.size(), std::size_t{test::kAlbumTracks});
  LevelStrip* strip = dialog.Strip();
  QCOMPARE(strip->ThresholdDb(), verdicts->thresholdDb);
  QVERIFY(strip->Histogram().windows > 0);
  // The mark lies between the hum's windows (below it) and the music's (above).
  QVERIFY(strip->YOf(*verdicts->thresholdDb) > strip->YOf(-10.0));
  QVERIFY(strip->YOf(*verdicts->thresholdDb) < strip->YOf(-21.0));
  const auto* label = dialog.findChild<QLabel*>("levelLabel");
  // The label shows the threshold to one decimal; for example, -15.27 reads as "-15.3 dB (chosen
  // from the levels)".
  QVERIFY(label->text().contains(QString::number(*verdicts->thresholdDb, 'f', 1) +
                                 " dB (chosen from the levels)"));
}

void SectionDialogTest::CutSectionCutsExactlyTheChosenFrames() {
  test::TempDir dir;
  const fs::path file = dir / "song.mp3";
  // Long and large enough for the cut builder (3 s, 0.2 MB).
  const fs::path wav =
      test::MakeWav("sweep_15s.wav", 44100, 2, {"synth", "15", "sine", "300-1200", "vol", "0.5"});
  fs::copy_file(test::MakeEncoded("sweep_15s.mp3", wav, "lame", {"-b", "128"}), file);
  const std::vector<std::uint64_t> walk = WalkOffsets(file);
  // Samples per channel, counted as in the other slots: one frame more than the walk, times 1152.
  const std::uint64_t perChannel = (walk.size() + 1) * 1152;

  CListEntry row;
  row.name = "song.mp3";
  row.path = dir.path().string() + "/";
  row.entryKind = kEntryKindFile;
  row.mpegVersion = 1;
  row.layer = MpegLayer::kIII;
  row.bitrateMode = 1;
  row.bitrate = 128;
  row.samplesPerFrame = 1152;
  row.sampleRate = 44100;
  row.channels = 2;
  // totalSamples counts both channels, so it is twice perChannel.
  row.totalSamples = perChannel * 2;
  row.duration = static_cast<double>(perChannel) / 44100;
  row.sizeMB = static_cast<double>(fs::file_size(file)) / 1048576;
  CFileList list;
  list.Append({row});
  CSettings settings;
  settings.cutOutputFolder = (dir / "out").string() + "/";
  const std::vector<std::string> patterns = BuiltInPatterns();
  test::CScriptedPrompts prompts;

  // Start 44877 and end 132305 both fall between frame starts, so the cutter has to round them.
  const std::uint64_t start = 44100 + 777;
  const std::uint64_t end = 3 * 44100 + 5;
  // Runs once CutSection's modal dialog is up and processing events. It finds the dialog as the
  // active modal widget, fills in one section and accepts, so CutSection can return.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<SectionDialog*>(QApplication::activeModalWidget());
    QVERIFY(dialog);
    TypePosition(dialog, "startSample", start);
    TypePosition(dialog, "endSample", end);
    Button(dialog, "addToList")->click();
    Button(dialog, "ok")->click();
  });
  CSectionEditorPort port(nullptr, settings, prompts, nullptr);
  // CutSection blocks in the dialog until the timer above closes it.
  CJobPlan plan = CutSection({list, settings, patterns, prompts}, list.EntriesAt({0}), port);
  QVERIFY2(prompts.messages.empty(),
           prompts.messages.empty() ? "" : prompts.messages.front().text.c_str());
  QCOMPARE(plan.tasks.size(), std::size_t{1});

  test::RecordingSink sink;
  CJobContext job;
  job.jobMode = plan.jobMode;
  job.events = &sink;
  // The task is run here by hand with a recording sink and the lossless cut body, not through a
  // job runner.
  job.settings = std::make_shared<const CTaskSettings>(TaskSettingsOf(*plan.settings));
  RegisterLosslessCut(job.bodies);
  CConversionTask& task = *plan.tasks[0];
  task.job = &job;
  fs::create_directories(dir / "out");
  task.Start();
  QVERIFY(sink.WaitForFinished(1, std::chrono::seconds(60)));
  task.JoinThreads();
  QCOMPARE(task.writtenFiles.size(), std::size_t{1});

  // The cutter's rule: start and end round to the nearest frame start of the audio frames
  // (the info frame is no part of the grid).
  const auto firstWalk = static_cast<std::uint64_t>(std::llround(start / 1152.0));
  const auto frames = static_cast<std::uint64_t>(std::llround(end / 1152.0)) - firstWalk;
  const std::vector<std::uint8_t> source = test::ReadFileBytes(file);
  const std::vector<std::uint8_t> expected(
      source.begin() + static_cast<std::ptrdiff_t>(walk[firstWalk]),
      source.begin() + static_cast<std::ptrdiff_t>(walk[firstWalk + frames]));
  const std::vector<std::uint8_t> output = test::ReadFileBytes(task.writtenFiles[0]);
  // The piece: an optional ID3v2 copy, its own VBR frame, then exactly those frames.
  QVERIFY(output.size() > expected.size());
  // Compared from the back, because the output starts with a header of its own before the copied
  // frames.
  QVERIFY(std::equal(expected.rbegin(), expected.rend(), output.rbegin()));
  const std::size_t vbrFrame = walk[0];  // the info frame: the source has no ID3v2 tag
  // The header is exactly as long as the source's info frame, walk[0] bytes, since there is no
  // ID3v2 tag to copy.
  QCOMPARE(output.size(), expected.size() + vbrFrame);
}

void SectionDialogTest::PlacementIsRemembered() {
  test::TempDir dir;
  const fs::path layout = dir / "Layout.ini";
  {
    SectionDialog dialog(RequestFor("/nonexistent.mp3", 44100, 441000),
                         {settings_, prompts_, nullptr, layout});
    // A size that fits the test's screen: a larger one would be fitted to it.
    dialog.resize(734, 501);
    dialog.show();
    dialog.reject();
  }
  QVERIFY(fs::exists(layout));
  SectionDialog again(RequestFor("/nonexistent.mp3", 44100, 441000),
                      {settings_, prompts_, nullptr, layout});
  // The remembered size is applied when the dialog is constructed, before it is ever shown.
  QCOMPARE(again.size(), QSize(734, 501));
}

void SectionDialogTest::PlayerControlsFollowThePlayback() {
  // A sound card of the test's own: the default PCM writes into a file over the null device.
  test::TempDir dir;
  {
    // An ALSA configuration whose default PCM writes raw audio to capture.raw on top of a null
    // device, so playback works without a sound card.
    std::ofstream config(dir / "asound.conf");
    config << "pcm.!default {\n  type file\n  slave.pcm \"capturenull\"\n  file \""
           << (dir / "capture.raw").string() << "\"\n  format \"raw\"\n}\n"
           << "pcm.capturenull {\n  type null\n}\n";
  }
  // Set before devices.List, which is when the device list is read.
  qputenv("ALSA_CONFIG_PATH", QByteArray::fromStdString((dir / "asound.conf").string()));
  test::CScriptedPrompts prompts;
  CAudioDevices devices;
  devices.List(prompts);
  QVERIFY(devices.PlaybackAvailable());

  // A long file, so that playback lasts while the buttons are pressed.
  const fs::path wav =
      test::MakeWav("sweep_15s.wav", 44100, 2, {"synth", "15", "sine", "300-1200", "vol", "0.5"});
  const fs::path file = test::MakeEncoded("sweep_15s.mp3", wav, "lame", {"-b", "128"});
  CSettings settings;
  settings.previewDevice = 7;  // no such entry: the default device is chosen
  settings.previewVolume = 40;
  {
    SectionDialog dialog(RequestFor(file.string(), 44100, 15 * 44100),
                         {settings, prompts, &devices, {}});
    dialog.show();
    QVERIFY(dialog.PlaybackAvailable());
    // The dialog replaces the missing entry 7 with the default device's index and writes it back
    // into the settings it was given.
    QCOMPARE(settings.previewDevice, static_cast<std::int16_t>(devices.DefaultIndex()));
    QCOMPARE(dialog.findChild<QSlider*>("volume")->value(), 40);
    QVERIFY(Button(&dialog, "play")->isEnabled());
    QVERIFY(!Button(&dialog, "stop")->isEnabled());

    Button(&dialog, "playFromStart")->click();
    QVERIFY(dialog.Player()->Playing());
    QVERIFY(!Button(&dialog, "play")->isEnabled());
    QVERIFY(Button(&dialog, "pause")->isEnabled());
    // The pause button toggles: its text reads "Resume" while paused and "Pause" again after
    // resuming.
    Button(&dialog, "pause")->click();
    QCOMPARE(Button(&dialog, "pause")->text(), QString("Resume"));
    QVERIFY(dialog.Player()->Paused());
    Button(&dialog, "pause")->click();
    QCOMPARE(Button(&dialog, "pause")->text(), QString("Pause"));
    dialog.findChild<QSlider*>("volume")->setValue(70);
    // Moving the volume slider writes the new value straight back into settings.previewVolume.
    QCOMPARE(settings.previewVolume, std::uint16_t{70});
    Button(&dialog, "stop")->click();
    QVERIFY(!dialog.Player()->Playing());
    QVERIFY(Button(&dialog, "play")->isEnabled());
    // After stop the elapsed label is blanked to ten spaces, not set to zero.
    QCOMPARE(dialog.findChild<QLabel*>("elapsed")->text(), QString(10, ' '));

    // Closing while it plays stops the player first.
    Button(&dialog, "play")->click();
    QVERIFY(dialog.Player()->Playing());
    // Rejecting while the player is playing must leave it stopped.
    dialog.reject();
    QVERIFY(!dialog.Player()->Playing());
  }
  QVERIFY(prompts.messages.empty());
  // Choosing the default device is not undone when the dialog is destroyed.
  QCOMPARE(settings.previewDevice, static_cast<std::int16_t>(devices.DefaultIndex()));
}

namespace {

// Relative luminance: each channel is put on a linear scale with the sRGB curve, then weighted
// 0.2126, 0.7152 and 0.0722. For example, grey 128 gives 0.502, which becomes about 0.216, and so
// does its luminance.
double Luminance(QRgb pixel) {
  auto linear = [](int c) {
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(qRed(pixel)) + 0.7152 * linear(qGreen(pixel)) +
         0.0722 * linear(qBlue(pixel));
}

}  // namespace

// The info line as drawn: its background is the most frequent colour of its area, its text
// the colour farthest from that; their contrast must reach what body text needs (4.5).
void SectionDialogTest::InfoLineReadsOnLightAndDarkPalettes() {
  const QPalette original = QApplication::palette();
  // The application palette is restored even when a failed check returns early from the loop.
  auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
  // Builds a dark palette. The link colour is set only when one is given; otherwise it keeps the
  // default palette's link colour.
  auto dark = [](std::optional<QColor> link) {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 45));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::black);
    if (link)
      p.setColor(QPalette::Link, *link);
    return p;
  };
  const struct {
    const char* name;
    QPalette palette;
  } cases[] = {
      {"the style's own", original},
      {"dark, link colour left as it was", dark(std::nullopt)},
      {"dark with a light link colour", dark(QColor(94, 168, 255))},
      {"dark with a dark link colour", dark(QColor(16, 96, 192))},
  };
  for (const auto& c : cases) {
    QApplication::setPalette(c.palette);
    SectionDialog dialog(RequestFor("/nonexistent.mp3", 44100, 10000000),
                         {settings_, prompts_, nullptr, {}});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* info = dialog.findChild<QLabel*>("infoLine");
    QVERIFY(info && !info->text().isEmpty());
    // Only the info label's rectangle is grabbed, so each pixel counted belongs to the line.
    const QImage image = dialog.grab(info->geometry()).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ++counts[image.pixel(x, y)];
    // Picks the most frequent colour as the background. Starting from key 0 with a count of 0 when
    // it is absent means any colour that appears replaces it.
    QRgb background = 0;
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (it.value() > counts.value(background))
        background = it.key();
    const double back = Luminance(background);
    // Contrast is (lighter + 0.05) / (darker + 0.05), which is 1 for a colour against itself and
    // 1.05 / 0.05 = 21 for white on black. The best ratio of any drawn colour against the
    // background is kept.
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
      const double l = Luminance(it.key());
      best = std::max(best, (std::max(l, back) + 0.05) / (std::min(l, back) + 0.05));
    }
    QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("%1: contrast %2 on %3")
                                         .arg(c.name)
                                         .arg(best)
                                         .arg(QColor(background).name())));
  }
}

}  // namespace sundrel

// QTEST_MAIN builds the QApplication and runs the private slots in the order they are declared.
QTEST_MAIN(sundrel::SectionDialogTest)
#include "section_dialog_test.moc"
