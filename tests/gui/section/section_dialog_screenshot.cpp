// Saves "Select Cutting Sections" with the waveform of a generated album as
// build/screenshots/section_editor.png (or into the folder given as the first argument).
// Run it under `xvfb-run -a`.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "app/jobs/prompts.h"
#include "gui/section/section_dialog.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString(argv[1]) : QString(SUNDREL_SCREENSHOT_DIR);
  QDir().mkpath(folder);

  const auto wav = sundrel::test::MakeWav(
      "album.wav", 44100, 2, {"synth", "4", "sine", "440", "pad", "2.5", "3", "repeat", "2"});
  const auto file = sundrel::test::MakeEncoded("album.mp3", wav, "lame", {"-b", "128"});

  sundrel::SectionEditorRequest request;
  request.path = file.string();
  request.sampleRate = 44100;
  request.channels = 2;
  request.samplesPer10Ms = 441;
  request.perChannelSamples = 28 * 44100 + 44100 / 2 + 2000;
  sundrel::CSettings settings;
  settings.cutMode = 3;
  sundrel::test::CScriptedPrompts prompts;
  sundrel::SectionDialog dialog(request, {settings, prompts, nullptr, {}});
  // The width it was laid out for (the position editors side by side), a roomy height.
  dialog.resize(std::max(dialog.width(), 1000), 760);
  dialog.show();
  // Two listed sections and the markers on a third, as a user would leave them.
  auto setPosition = [&](const char* name, qulonglong sample) {
    auto* edit = dialog.findChild<QLineEdit*>(name);
    edit->setText(QString::number(sample));
    emit edit->editingFinished();
  };
  auto add = [&](qulonglong start, qulonglong end) {
    setPosition("startSample", start);
    setPosition("endSample", end);
    dialog.findChild<QPushButton*>("addToList")->click();
  };
  add(110000, 640000);
  add(640000, 1060000);
  setPosition("startSample", 1060000);
  setPosition("endSample", 1240000);
  QObject::connect(&dialog, &sundrel::SectionDialog::waveformFinished, [&] {
    QTimer::singleShot(200, [&] {
      const QString path = folder + "/section_editor.png";
      const bool saved = dialog.grab().save(path);
      qInfo("%s %s", saved ? "saved" : "could not save", qPrintable(path));
      app.exit(saved ? 0 : 1);
    });
  });
  QTimer::singleShot(30000, [&] { app.exit(2); });
  return app.exec();
}
