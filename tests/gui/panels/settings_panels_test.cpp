// The settings panels over a live record: typed values reach the record within their ranges
// and show again as stored, controls follow the modes, the mismatch question can keep a box
// checked, and "Reset" brings every panel back to the defaults.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/jobs/pattern_list.h"
#include "app/jobs/settings_keys.h"
#include "app/jobs/settings_store.h"
#include "gui/panels/cut_tab.h"
#include "gui/panels/group_tab.h"
#include "gui/panels/join_tab.h"
#include "gui/panels/misc_tab.h"
#include "gui/panels/output_tab.h"
#include "gui/panels/settings_panels.h"
#include "gui/panels/task_tab.h"
#include "gui/patterns/pattern_list_box.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel::gui {
namespace {

// Replaces what an edit holds by typing, then ends the edit as leaving it would.
void Type(QWidget* edit, const QString& text) {
  // The edit gets focus first so the key clicks reach it. Ctrl+A selects all and Backspace clears
  // it before the new text goes in.
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Enter);
}

QString Stored(const CSettings& settings, const char* key) {
  const SettingKey* found = FindSettingKey(key);
  // An unknown key gives "?", so a misspelled key shows up in the failure message instead of
  // crashing.
  return found ? QString::fromStdString(GetSettingText(settings, *found)) : QString("?");
}

}  // namespace

class SettingsPanelsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt runs init before and cleanup after each test function, so each test starts from a fresh
  // folder, store, default record and panels.
  void init();
  void cleanup();
  void typedValuesAreStoredInRangeAndShownAsStored();
  void controlsFollowTheModes();
  void listsAndFoldersStoreTheirSettings();
  void mismatchQuestionAnsweredNoKeepsTheBoxChecked();
  void resetReloadsEveryPanel();
  void resetAnsweredNoChangesNothing();
  void panelsFitTheControlArea();
  void enterAndEscapeStayInThePanels();
  void tabFollowsTheLayout();

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<test::CScriptedPrompts> prompts_;
  std::unique_ptr<CSettingsStore> store_;
  CSettings settings_;
  std::vector<std::string> patterns_;
  std::unique_ptr<SettingsPanels> panels_;
};

void SettingsPanelsTest::init() {
  folder_ = std::make_unique<QTemporaryDir>();
  prompts_ = std::make_unique<test::CScriptedPrompts>();
  // "/music/" is the default output folder. It does not exist, which
  // listsAndFoldersStoreTheirSettings relies on.
  store_ = std::make_unique<CSettingsStore>(folder_->path().toStdString(), "/music/",
                                            BuiltInPatterns(), *prompts_);
  settings_ = store_->Defaults();
  patterns_ = BuiltInPatterns();
  // The context carries settings_ and patterns_, and the tests read these members to see what the
  // panels stored.
  SettingsPanelsContext context{*store_, settings_, patterns_, *prompts_};
  context.processorCount = 4;
  panels_ = std::make_unique<SettingsPanels>(context);
  panels_->resize(1000, 218);
  panels_->show();
  // Waiting for exposure lets focus and key events reach the widgets.
  QVERIFY(QTest::qWaitForWindowExposed(panels_.get()));
}

void SettingsPanelsTest::cleanup() {
  // The panels are destroyed before the next init replaces the store, prompts and record they were
  // built over.
  panels_.reset();
}

void SettingsPanelsTest::typedValuesAreStoredInRangeAndShownAsStored() {
  CCutTab* cut = panels_->cutTab();
  CJoinTab* join = panels_->joinTab();
  COutputTab* output = panels_->outputTab();
  CGroupTab* group = panels_->groupTab();
  // The edit is set to 0 and then stepped, so 5 steps show "0.5" and 15 show "1.5".
  const auto tenths = [](CTenthsEdit* edit, int steps) {
    edit->setValue(0.0);
    edit->stepBy(steps);
  };
  struct Case {
    const char* what;
    int tab;
    std::function<void()> enter;
    const char* key;
    QString stored;  // as "Config.ini" would hold it
    std::function<QString()> shown;
    QString expectShown;
  };
  // Cases run in order over the same panels, so each starts from the state the one before left.
  // Sizes are stored in MB. 5000 KB is 4.882812 MB, and switching the unit to GB shows 4.882812 /
  // 1024 = 0.004768. Unparsable text stores the floor 0.001000 MB, shown as 0.000001 GB. 9 GB is
  // capped at 4096 MB, shown as 4 GB.
  const std::vector<Case> cases = {
      {"size 5000 KB", 0,
       [&] {
         // Mode button 2 is the size mode, the only one that enables the size field and unit.
         cut->modeButton(2)->click();
         cut->sizeUnit()->setCurrentIndex(kSizeUnitKB);
         Type(cut->sizeEdit(), "5000");
       },
       "Size", "4.882812", [&] { return cut->sizeEdit()->text(); }, "5000.000000"},
      {"size unit to GB redisplays", 0, [&] { cut->sizeUnit()->setCurrentIndex(kSizeUnitGB); },
       "Size", "4.882812", [&] { return cut->sizeEdit()->text(); }, "0.004768"},
      {"size unparsable", 0, [&] { Type(cut->sizeEdit(), "x"); }, "Size", "0.001000",
       [&] { return cut->sizeEdit()->text(); }, "0.000001"},
      {"size 9 GB", 0, [&] { Type(cut->sizeEdit(), "9"); }, "Size", "4096.000000",
       [&] { return cut->sizeEdit()->text(); }, "4.000000"},
      {"count 0", 0,
       [&] {
         // The count is held between 2 and 10000, as the "0" and "20000" cases show.
         cut->modeButton(1)->click();
         Type(cut->countEdit(), "0");
       },
       "Count", "2", [&] { return cut->countEdit()->text(); }, "2"},
      {"count 20000", 0, [&] { Type(cut->countEdit(), "20000"); }, "Count", "10000",
       [&] { return cut->countEdit()->text(); }, "10000"},
      {"overlap up-down at 5", 0, [&] { tenths(cut->overlapEdit(), 5); }, "OvrDur", "0.000000",
       [&] { return cut->overlapEdit()->text(); }, "0.5"},
      {"overlap up-down at 15", 0, [&] { tenths(cut->overlapEdit(), 15); }, "OvrDur", "1.500000",
       [&] { return cut->overlapEdit()->text(); }, "1.5"},
      {"length 00:00:00 and 500 ms", 0,
       [&] {
         // 0 seconds plus 500 ms is raised to the 1000 ms minimum, so the fields show 00:00:01 and
         // 000.
         cut->modeButton(0)->click();
         cut->lengthPicker()->setTime(QTime(0, 0, 0));
         Type(cut->lengthMs(), "500");
       },
       "Length", "1000",
       [&] { return cut->lengthPicker()->text() + ":" + cut->lengthMs()->text(); }, "00:00:01:000"},
      {"length 01:02:03 and 4 ms", 0,
       [&] {
         // 1 h 2 min 3 s and 4 ms is 3600000 + 120000 + 3000 + 4 = 3723004 ms.
         cut->lengthPicker()->setTime(QTime(1, 2, 3));
         Type(cut->lengthMs(), "4");
       },
       "Length", "3723004",
       [&] { return cut->lengthPicker()->text() + ":" + cut->lengthMs()->text(); }, "01:02:03:004"},
      {"threshold -30.5 dB", 0,
       [&] {
         cut->modeButton(3)->click();
         Type(cut->dbEdit(), "-30.5");
       },
       "Db", "-30.500000", [&] { return cut->dbEdit()->text(); }, "-30.5"},
      {"minimum length up-down at 9", 0, [&] { tenths(cut->minLengthEdit(), 9); }, "MinDur",
       "0.000000", [&] { return cut->minLengthEdit()->text(); }, "0.9"},
      {"batch end 00:10:00 and 250 ms", 0,
       [&] {
         // 10 minutes plus 250 ms is 600000 + 250 = 600250 ms.
         cut->modeButton(4)->click();
         cut->endPicker()->setTime(QTime(0, 10, 0));
         Type(cut->endMs(), "250");
       },
       "End", "600250", [&] { return cut->endPicker()->text() + ":" + cut->endMs()->text(); },
       "00:10:00:250"},
      {"silence 59:59", 1, [&] { join->silencePicker()->setTime(QTime(0, 59, 59)); }, "JoiSilLen",
       "3599", [&] { return join->silencePicker()->text(); }, "59:59"},
      {"digit width 0", 2, [&] { Type(output->digitWidth(), "0"); }, "DigWidth", "1",
       [&] { return output->digitWidth()->text(); }, "1"},
      {"digit width 11", 2, [&] { Type(output->digitWidth(), "11"); }, "DigWidth", "10",
       [&] { return output->digitWidth()->text(); }, "10"},
      {"default filename with separators", 2,
       [&] { Type(output->defaultFilename(), " Live: A/B "); }, "JoiDefName", "Live_ A_B",
       [&] { return output->defaultFilename()->text(); }, " Live: A/B "},
      {"group count 1", 4, [&] { Type(group->countEdit(), "1"); }, "GrpCount", "2",
       [&] { return group->countEdit()->text(); }, "2"},
      {"group length 00:00:00", 4,
       [&] {
         group->lengthPicker()->setTime(QTime(0, 0, 0));
         // Setting the time does not end the edit here, so the test emits editingFinished itself.
         // The 0 length is then raised to 1 second.
         emit group->lengthPicker()->editingFinished();
       },
       "GrpLength", "1", [&] { return group->lengthPicker()->text(); }, "00:00:01"},
      {"group size 0.5 MB", 4, [&] { Type(group->sizeEdit(), "0.5"); }, "GrpSize", "1.000000",
       [&] { return group->sizeEdit()->text(); }, "1.000000"},
      {"group size 2 GB", 4,
       [&] {
         // With GB as the unit, 2 is stored as 2048 MB. The earlier 0.5 MB case was raised to the
         // 1 MB minimum.
         group->sizeUnit()->setCurrentIndex(kSizeUnitGB);
         Type(group->sizeEdit(), "2");
       },
       "GrpSize", "2048.000000", [&] { return group->sizeEdit()->text(); }, "2.000000"},
  };
  for (const Case& c : cases) {
    panels_->setCurrentIndex(c.tab);
    c.enter();
    QVERIFY2(
        Stored(settings_, c.key) == c.stored,
        qPrintable(
            QString("%1: stored %2, expected %3").arg(c.what, Stored(settings_, c.key), c.stored)));
    // The default filename case shows that the field keeps the typed text while the record holds
    // it trimmed, with ":" and "/" turned into "_".
    QVERIFY2(
        c.shown() == c.expectShown,
        qPrintable(
            QString("%1: shows \"%2\", expected \"%3\"").arg(c.what, c.shown(), c.expectShown)));
  }
}

void SettingsPanelsTest::controlsFollowTheModes() {
  CCutTab* cut = panels_->cutTab();
  // Going from 4 down to 0 makes each click a real change of mode. Only modes 0 and 1 share a
  // control (the overlap edit). Every other control belongs to exactly one mode.
  for (int mode = 4; mode >= 0; --mode) {
    cut->modeButton(mode)->click();
    QCOMPARE(settings_.cutMode, mode);
    QCOMPARE(cut->lengthPicker()->isEnabled(), mode == 0);
    QCOMPARE(cut->lengthMs()->isEnabled(), mode == 0);
    QCOMPARE(cut->countEdit()->isEnabled(), mode == 1);
    QCOMPARE(cut->overlapEdit()->isEnabled(), mode == 0 || mode == 1);
    QCOMPARE(cut->sizeEdit()->isEnabled(), mode == 2);
    QCOMPARE(cut->sizeUnit()->isEnabled(), mode == 2);
    QCOMPARE(cut->dbEdit()->isEnabled(), mode == 3);
    QCOMPARE(cut->autoThreshold()->isEnabled(), mode == 3);
    QCOMPARE(cut->deleteSilence()->isEnabled(), mode == 3);
    QCOMPARE(cut->minLengthEdit()->isEnabled(), mode == 3);
    QCOMPARE(cut->startPicker()->isEnabled(), mode == 4);
    QCOMPARE(cut->endMs()->isEnabled(), mode == 4);
  }

  // "Auto" greys the threshold field in the amplitude mode and keeps its value.
  cut->modeButton(3)->click();
  // The threshold text is kept while "Auto" greys the field, so turning "Auto" off again shows the
  // fixed value unchanged.
  const QString fixed = cut->dbEdit()->text();
  cut->autoThreshold()->click();
  QVERIFY(settings_.autoThreshold);
  QVERIFY(!cut->dbEdit()->isEnabled());
  QCOMPARE(cut->dbEdit()->text(), fixed);
  cut->autoThreshold()->click();
  QVERIFY(!settings_.autoThreshold);
  QVERIFY(cut->dbEdit()->isEnabled());

  CJoinTab* join = panels_->joinTab();
  // Join mode 2 enables the lossy group and preset list and disables the lossless group and
  // mismatch boxes. Mode 0 reverses this.
  join->modeList()->setCurrentIndex(2);
  QCOMPARE(settings_.joinMode, 2);
  QVERIFY(!join->losslessGroup()->isEnabled());
  QVERIFY(!join->mismatchBox(0)->isEnabled());
  QVERIFY(join->lossyGroup()->isEnabled());
  QVERIFY(join->presetList()->isEnabled());
  join->modeList()->setCurrentIndex(0);
  QVERIFY(join->mismatchBox(4)->isEnabled());
  QVERIFY(!join->presetList()->isEnabled());

  COutputTab* output = panels_->outputTab();
  output->sameAsSource()->click();
  QCOMPARE(settings_.cutBesideSource, 1);
  QVERIFY(!output->cutterBrowse()->isEnabled());
  // The pattern names the pieces beside their sources too: it stays to be chosen.
  QVERIFY(output->patternBox()->patternList()->isEnabled());
  output->saveFilesTo()->click();
  QVERIFY(output->patternBox()->addButton()->isEnabled());
  // "Always ask" stores 0 and greys the folder and default name. "Save file to" stores 1 and
  // enables them again.
  output->alwaysAsk()->click();
  QCOMPARE(settings_.joinUseDefaultName, 0);
  QVERIFY(!output->joinerBrowse()->isEnabled());
  QVERIFY(!output->defaultFilename()->isEnabled());
  output->saveFileTo()->click();
  QCOMPARE(settings_.joinUseDefaultName, 1);
  QVERIFY(output->defaultFilename()->isEnabled());

  CTaskTab* task = panels_->taskTab();
  panels_->setCurrentIndex(3);
  task->afterDoneList()->setCurrentIndex(3);  // " Lock"
  QVERIFY(task->showCountdown()->isHidden());
  // The countdown box appears for item 4 but not for item 3.
  task->afterDoneList()->setCurrentIndex(4);  // " Log Off"
  QVERIFY(!task->showCountdown()->isHidden());
  QCOMPARE(settings_.afterDoneAction, 4);
  task->concurrencyList()->setCurrentIndex(4);
  QVERIFY(task->warning()->isHidden());
  // With processorCount 4, choosing 6 shows the warning and the "( Not Recommended )" suffix,
  // while 4 shows neither.
  task->concurrencyList()->setCurrentIndex(6);  // on a machine of 4 processors
  QCOMPARE(settings_.concurrency, 6);
  QVERIFY(!task->warning()->isHidden());
  QVERIFY(task->concurrencyList()->currentText().endsWith("( Not Recommended )"));
}

void SettingsPanelsTest::listsAndFoldersStoreTheirSettings() {
  CTaskTab* task = panels_->taskTab();
  // Item 6 stores 10 seconds. A stored 7 matches no item, so Reload falls back to item 0.
  task->beepList()->setCurrentIndex(6);
  QCOMPARE(settings_.beepSeconds, 10);
  settings_.beepSeconds = 7;  // no item stands for it
  panels_->Reload();
  QCOMPARE(task->beepList()->currentIndex(), 0);

  CJoinTab* join = panels_->joinTab();
  join->presetList()->setCurrentIndex(46);
  QCOMPARE(settings_.encoderPreset, 46);
  QCOMPARE(join->presetList()->currentText(), QString(" VBR Quality 10  45 kbps"));

  COutputTab* output = panels_->outputTab();
  QStringList asked;
  // The chooser is replaced, so no dialog opens. It records the title and start folder of each
  // request and answers with the temporary folder. The panel adds the trailing "/".
  output->SetFolderChooser([&](const QString& title, const QString& start) {
    asked << title << start;
    return std::optional<QString>(folder_->path());
  });
  output->cutterBrowse()->click();
  const QString chosen = folder_->path() + "/";
  QCOMPARE(QString::fromStdString(settings_.cutOutputFolder), chosen);
  QCOMPARE(output->cutterFolder()->text(), chosen);
  QCOMPARE(asked.value(0), QString("Please select the destination directory"));
  QCOMPARE(asked.value(1), QString());  // "/music/" does not exist: no start folder
  output->cutterBrowse()->click();
  // The second click appends the title at index 2 and the start folder at index 3, which is now
  // the chosen folder because it exists.
  QCOMPARE(asked.value(3), chosen);  // now it does

  // Returning nullopt acts as cancel, so the joiner folder keeps its default.
  output->SetFolderChooser([](const QString&, const QString&) { return std::nullopt; });
  output->joinerBrowse()->click();
  QCOMPARE(QString::fromStdString(settings_.joinOutputFolder), QString("/music/"));

  CDSP* misc = panels_->miscTab();
  misc->fileExistsList()->setCurrentIndex(2);
  QCOMPARE(settings_.whenOutputExists, 2);
  // The box starts checked, so one click turns copyLyrics3 off.
  misc->checkBox(8)->click();
  QVERIFY(!settings_.copyLyrics3);
}

void SettingsPanelsTest::mismatchQuestionAnsweredNoKeepsTheBoxChecked() {
  CJoinTab* join = panels_->joinTab();
  panels_->setCurrentIndex(1);
  QSignalSpy changed(panels_.get(), &SettingsPanels::settingChanged);

  // One scripted No answers the single question. The box stays checked, the record is unchanged
  // and no settingChanged is emitted.
  prompts_->yesNoAnswers = {false};
  join->mismatchBox(1)->click();  // "... Mismatched Channel Count"
  QVERIFY(join->mismatchBox(1)->isChecked());
  QVERIFY(settings_.joinMatchChannels);
  QCOMPARE(changed.count(), 0);
  QCOMPARE(prompts_->questions.size(), 1u);
  QCOMPARE(prompts_->questions[0].caption, std::string("Warning"));
  QCOMPARE(prompts_->questions[0].icon, MessageIcon::kWarning);
  QVERIFY(prompts_->questions[0].text.starts_with("If You Disable this Option"));

  // Yes unchecks the box and emits settingChanged once, with the key "JoiDecChan".
  prompts_->yesNoAnswers = {true};
  join->mismatchBox(1)->click();
  QVERIFY(!join->mismatchBox(1)->isChecked());
  QVERIFY(!settings_.joinMatchChannels);
  QCOMPARE(changed.count(), 1);
  QCOMPARE(changed.at(0).at(0).toString(), QString("JoiDecChan"));

  // Neither re-checking box 1 nor toggling box 4 asks anything, so the count of 2 is the two times
  // box 1 was unchecked.
  join->mismatchBox(1)->click();  // checking again asks nothing
  join->mismatchBox(4)->click();  // the CBR/ABR/VBR box never asks
  QVERIFY(settings_.joinMatchBitrateMode);
  join->mismatchBox(4)->click();
  QVERIFY(!settings_.joinMatchBitrateMode);
  QCOMPARE(prompts_->questions.size(), 2u);
}

void SettingsPanelsTest::resetReloadsEveryPanel() {
  CCutTab* cut = panels_->cutTab();
  COutputTab* output = panels_->outputTab();
  // The changes span several tabs and are written to disk, so the reset has to delete both files
  // as well as reload every panel.
  cut->modeButton(3)->click();
  Type(cut->countEdit(), "50");
  output->patternBox()->deleteButton()->click();
  Type(output->defaultFilename(), "Mix");
  panels_->taskTab()->afterDoneList()->setCurrentIndex(8);
  settings_.countdownBeforeAction = true;
  QVERIFY(store_->SaveSettings(settings_));
  QVERIFY(store_->SavePatternList(patterns_));

  QSignalSpy reset(panels_.get(), &SettingsPanels::optionsReset);
  prompts_->yesNoAnswers = {true};
  panels_->setCurrentIndex(5);
  // Tab 5 is the misc tab that holds the reset button.
  panels_->miscTab()->resetButton()->click();

  QCOMPARE(reset.count(), 1);
  QCOMPARE(prompts_->questions.back().text, std::string("Reset ALL Options, Are You Sure?"));
  QVERIFY(!std::filesystem::exists(store_->ConfigPath()));
  QVERIFY(!std::filesystem::exists(store_->PatternPath()));
  QCOMPARE(settings_.cutMode, 0);
  QCOMPARE(settings_.joinDefaultName, std::string("Untitled"));
  QVERIFY(!settings_.countdownBeforeAction);
  QCOMPARE(patterns_.size(), BuiltInPatterns().size());
  // What the panels show now.
  QVERIFY(cut->modeButton(0)->isChecked());
  QVERIFY(cut->lengthPicker()->isEnabled());
  QCOMPARE(cut->countEdit()->text(), QString("2"));
  QCOMPARE(output->defaultFilename()->text(), QString("Untitled"));
  // The deleted pattern is back, with the first entry selected.
  QCOMPARE(output->patternBox()->patternList()->count(), 17);
  QCOMPARE(output->patternBox()->patternList()->currentIndex(), 0);
  QCOMPARE(panels_->taskTab()->afterDoneList()->currentIndex(), 0);
  QVERIFY(panels_->taskTab()->showCountdown()->isHidden());
  QVERIFY(!panels_->taskTab()->showCountdown()->isChecked());
}

void SettingsPanelsTest::resetAnsweredNoChangesNothing() {
  panels_->cutTab()->modeButton(2)->click();
  QSignalSpy reset(panels_.get(), &SettingsPanels::optionsReset);
  // No leaves both the record and the checked mode button as they were.
  prompts_->yesNoAnswers = {false};
  panels_->miscTab()->resetButton()->click();
  QCOMPARE(reset.count(), 0);
  QCOMPARE(settings_.cutMode, 2);
  QVERIFY(panels_->cutTab()->modeButton(2)->isChecked());
}

void SettingsPanelsTest::panelsFitTheControlArea() {
  // The main window gives the tabs 218 pixels of height at about 1000 pixels of width.
  const int pageHeight = 218 - panels_->tabBar()->sizeHint().height();
  for (int tab = 0; tab < panels_->count(); ++tab) {
    const QSize needed = panels_->widget(tab)->minimumSizeHint();
    QVERIFY2(needed.height() <= pageHeight && needed.width() <= 1000,
             qPrintable(QString("%1 needs %2 x %3")
                            .arg(panels_->tabText(tab))
                            .arg(needed.width())
                            .arg(needed.height())));
  }
}

void SettingsPanelsTest::enterAndEscapeStayInThePanels() {
  // Hosted in a dialog, the keys would close it if a panel let them through.
  QDialog host;
  SettingsPanelsContext context{*store_, settings_, patterns_, *prompts_};
  // The host owns the panels and the layout and deletes them when it goes out of scope.
  auto* panels = new SettingsPanels(context, &host);
  auto* layout = new QVBoxLayout(&host);
  layout->addWidget(panels);
  host.show();
  QVERIFY(QTest::qWaitForWindowExposed(&host));
  panels->setCurrentIndex(5);
  QCheckBox* box = panels->miscTab()->checkBox(0);
  box->setFocus();
  // Escape would reject and hide the dialog, so visibility is the check that matters.
  QTest::keyClick(box, Qt::Key_Escape);
  QVERIFY(host.isVisible());
  QTest::keyClick(box, Qt::Key_Return);
  QVERIFY(host.isVisible());
  // A result of 0 means Return did not accept the dialog.
  QCOMPARE(host.result(), 0);
}

void SettingsPanelsTest::tabFollowsTheLayout() {
  for (int tab = 0; tab < panels_->count(); ++tab) {
    panels_->setCurrentIndex(tab);
    QWidget* page = panels_->widget(tab);
    QVERIFY(QTest::qWaitForWindowExposed(panels_.get()));
    // The page's controls in the order Tab visits them.
    QList<QWidget*> visited;
    QWidget* first = nullptr;
    // The walk skips widgets outside the page, widgets Tab cannot reach, hidden widgets and the
    // inner edit of a spin box. It ends when it comes back to the first widget found, or after 200
    // widgets, so a broken chain cannot loop forever.
    for (QWidget* w = page->nextInFocusChain(); w != page; w = w->nextInFocusChain()) {
      if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(page) ||
          qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
        continue;
      if (w == first)
        break;
      if (!first)
        first = w;
      visited << w;
      if (visited.size() > 200)
        break;
    }
    // At least two controls are needed for an order to compare.
    QVERIFY2(visited.size() > 1, qPrintable(panels_->tabText(tab)));
    for (qsizetype i = 1; i < visited.size(); ++i) {
      const QRect a(visited[i - 1]->mapTo(page, QPoint(0, 0)), visited[i - 1]->size());
      const QRect b(visited[i]->mapTo(page, QPoint(0, 0)), visited[i]->size());
      // Two controls are on one line if their centres differ by at most half the smaller height;
      // heights 20 and 24 give a tolerance of 10. On one line the order must go left to right,
      // otherwise top to bottom.
      const int tolerance = std::min(a.height(), b.height()) / 2;
      const bool sameLine = std::abs(a.center().y() - b.center().y()) <= tolerance;
      const bool inOrder = sameLine ? a.left() <= b.left() : a.center().y() < b.center().y();
      QVERIFY2(inOrder, qPrintable(QString("%1: %2 (%3,%4) before %5 (%6,%7)")
                                       .arg(panels_->tabText(tab))
                                       .arg(visited[i - 1]->metaObject()->className())
                                       .arg(a.left())
                                       .arg(a.top())
                                       .arg(visited[i]->metaObject()->className())
                                       .arg(b.left())
                                       .arg(b.top())));
    }
  }
}

}  // namespace sundrel::gui

QTEST_MAIN(sundrel::gui::SettingsPanelsTest)
#include "settings_panels_test.moc"
