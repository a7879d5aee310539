// Shows the settings panels at the size the main window gives them and saves one PNG per tab
// ("panels-cutter.png", ...) into the folder given as the first argument (default
// "build/screenshots"), plus the pattern editor and the replacement rules dialog.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <cstdio>

#include "app/jobs/panel_values.h"
#include "app/jobs/pattern_list.h"
#include "app/jobs/settings_store.h"
#include "gui/panels/settings_panels.h"
#include "gui/patterns/advanced_dialog.h"
#include "gui/patterns/pattern_dialog.h"
#include "tests/support/scripted_prompts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // A relative default is resolved against the working directory.
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("build/screenshots");
  if (!QDir().mkpath(out)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(out));
    return 1;
  }
  // The store keeps its files in a temporary folder that is removed at exit, so the run writes no
  // settings elsewhere.
  QTemporaryDir folder;
  sundrel::test::CScriptedPrompts prompts;
  sundrel::CSettingsStore store(folder.path().toStdString(), "/home/user/Music/",
                                sundrel::BuiltInPatterns(), prompts);
  sundrel::CSettings settings = store.Defaults();
  std::vector<std::string> patterns = sundrel::BuiltInPatterns();
  sundrel::gui::SettingsPanelsContext context{store, settings, patterns, prompts};
  context.processorCount = 4;
  sundrel::gui::SettingsPanels panels(context);
  // The main window's size for the panels (1000 by 218) is also used by the fit test in
  // settings_panels_test.
  panels.resize(1000, 218);
  panels.show();

  int failures = 0;
  const auto save = [&](QWidget* widget, const QString& name) {
    // Pending layout and paint events run first, so the grab shows the state just set.
    QApplication::processEvents();
    const QString path = out + "/" + name + ".png";
    // grab renders the widget itself, even if it is covered. Each failed write is counted and
    // makes the exit status 1.
    if (!widget->grab().save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  };
  for (int tab = 0; tab < panels.count(); ++tab) {
    panels.setCurrentIndex(tab);
    // The lower-cased tab text gives the file name, for example "Cutter" gives
    // "panels-cutter.png".
    save(&panels, "panels-" + panels.tabText(tab).toLower());
  }

  // The states that show or enable other controls.
  settings.cutMode = 3;
  settings.concurrency = 6;
  settings.afterDoneAction = 4;
  settings.cutBesideSource = 1;
  settings.joinUseDefaultName = 0;
  settings.joinMode = 2;
  // The record was changed directly, so Reload makes the panels read it back. Only the first four
  // tabs are saved again, with "-other-mode" added to their names.
  panels.Reload();
  for (int tab = 0; tab < 4; ++tab) {
    panels.setCurrentIndex(tab);
    save(&panels, "panels-" + panels.tabText(tab).toLower() + "-other-mode");
  }

  QMessageBox question(QMessageBox::Warning, sundrel::kMismatchCaption,
                       QString::fromLatin1(sundrel::kMismatchQuestion),
                       QMessageBox::Yes | QMessageBox::No);
  question.show();
  save(&question, "panels-mismatch-question");

  sundrel::gui::CPattern editor(settings, {}, prompts, nullptr);
  // Index 8 needs at least nine built-in patterns.
  editor.SetPattern(patterns[8]);
  editor.show();
  save(&editor, "pattern-editor");
  sundrel::gui::COptAdv rules(settings);
  rules.show();
  save(&rules, "pattern-rules");
  return failures == 0 ? 0 : 1;
}
