// The pattern editor, the replacement rules dialog and the Output panel's pattern list, driven
// as a user would: buttons clicked, text typed, OK pressed.
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>

#include "app/jobs/pattern_editor.h"
#include "app/jobs/pattern_list.h"
#include "gui/patterns/advanced_dialog.h"
#include "gui/patterns/pattern_dialog.h"
#include "gui/patterns/pattern_list_box.h"
#include "gui/patterns/preview_model.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel::gui {
namespace {

// Reads a cell's display text, so preview cells can be compared as plain strings.
QString Cell(const QAbstractItemModel* model, int row, int column) {
  return model->data(model->index(row, column)).toString();
}

// Fills only the path, name, artist and track of an entry. The track is narrowed to an 8-bit
// field, so callers pass values from 0 to 255.
CListEntry Row(const char* path, const char* name, const char* artist, int track) {
  CListEntry entry;
  entry.path = path;
  entry.name = name;
  entry.artist = artist;
  entry.trackNumber = static_cast<std::uint8_t>(track);
  return entry;
}

}  // namespace

class PatternDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs init before every test slot. Each test therefore starts from default settings with
  // "/out/" as the cut output folder, which every preview destination below begins with, and with
  // an empty prompt record.
  void init() {
    settings_ = CSettings();
    settings_.cutOutputFolder = "/out/";
    prompts_ = test::CScriptedPrompts();
  }
  void tokenButtonsInsertAtTheCursor();
  void okRefusesAnInvalidPatternWithItsMessage();
  void okTrimsBlanksBesideSeparators();
  void previewShowsPieceSevenOfTwentyPerRow();
  void editorRemembersItsLayout();
  void replacementRulesRoundTrip();
  void patternListCommands();
  void patternListOpensTheRealDialogs();

 private:
  // Handed to each dialog and box under test. Tests read back what the dialogs wrote into it, such
  // as the replacement rules and the selected cut pattern.
  CSettings settings_;
  // Records each message the dialogs show instead of opening a box. Tests check its count, text
  // and icon.
  test::CScriptedPrompts prompts_;
};

void PatternDialogsTest::tokenButtonsInsertAtTheCursor() {
  CPattern editor(settings_, {}, prompts_, nullptr);
  const std::vector<QPushButton*>& buttons = editor.tokenButtons();
  // There is one button for each entry of PatternTokenButtons, in the same order. Index 0 is
  // "[Artist]", 12 is "[Section Number]" and 14 is the backslash.
  QCOMPARE(buttons.size(), PatternTokenButtons().size());
  QCOMPARE(buttons.back()->text(), QString("Child Directory  \\"));
  QCOMPARE(buttons[0]->toolTip(), QString::fromUtf8(PatternTokenButtons()[0].tooltip));

  // The cursor is set after "A". Each click inserts its token at the cursor and moves the cursor
  // past it: 1 + 8 ("[Artist]") + 1 ("\") + 16 ("[Section Number]") = 26.
  editor.SetPattern("A B");
  editor.patternEdit()->setCursorPosition(1);
  buttons[0]->click();   // "[Artist]"
  buttons[14]->click();  // "\"
  buttons[12]->click();  // "[Section Number]"
  QCOMPARE(editor.patternEdit()->text(), QString("A[Artist]\\[Section Number] B"));
  QCOMPARE(editor.patternEdit()->cursorPosition(), 26);
}

void PatternDialogsTest::okRefusesAnInvalidPatternWithItsMessage() {
  // The five patterns are a forward slash, two backslashes in a row, a colon, a question mark and
  // a pipe. Each gets a fresh editor, and the cleared message list makes the count below belong to
  // this one OK press.
  for (const char* bad : {"[Artist]/[Album]", "[Artist]\\\\[Album]", "a:b", "what?", "x|y"}) {
    CPattern editor(settings_, {}, prompts_, nullptr);
    editor.SetPattern(bad);
    editor.show();
    prompts_.messages.clear();
    editor.okButton()->click();
    // A refused OK leaves the dialog open and not accepted, with exactly one error message.
    QVERIFY2(editor.isVisible(), bad);  // still open
    QVERIFY(editor.result() != QDialog::Accepted);
    QCOMPARE(prompts_.messages.size(), 1u);
    QCOMPARE(prompts_.messages[0].text, std::string(kInvalidPatternMessage));
    // The constant is also compared to its literal text, so a change to the wording fails here.
    QCOMPARE(prompts_.messages[0].text,
             std::string("Invalid Character(s) Found! Characters \\\\ / \" < > | * : ? are "
                         "Invalid for Filename!"));
    QCOMPARE(prompts_.messages[0].icon, MessageIcon::kError);
  }
}

void PatternDialogsTest::okTrimsBlanksBesideSeparators() {
  CPattern editor(settings_, {}, prompts_, nullptr);
  // There are two blanks before the first separator, one on each side of the first backslash, and
  // one before the second.
  editor.SetPattern("[Artist]  \\ [Album] \\[Track Title]");
  editor.show();
  editor.okButton()->click();
  QCOMPARE(editor.result(), int(QDialog::Accepted));
  // Only the blanks beside separators are removed. Token text and the order of pieces are kept.
  QCOMPARE(editor.AcceptedPattern(), std::string("[Artist]\\[Album]\\[Track Title]"));
  QVERIFY(prompts_.messages.empty());
}

void PatternDialogsTest::previewShowsPieceSevenOfTwentyPerRow() {
  // With three number digits, the section number in the preview is padded to three places. The
  // track number token stays at two.
  settings_.numberDigits = 3;
  {
    CPattern editor(settings_, {}, prompts_, nullptr);
    // The tester checks that the preview model keeps Qt's model rules while typing changes it. The
    // const_cast is needed because previewModel hands out a const pointer.
    QAbstractItemModelTester tester(const_cast<CPatternPreviewModel*>(editor.previewModel()));
    // Typing key by key, rather than calling SetPattern, makes the preview follow each edit.
    QTest::keyClicks(editor.patternEdit(), "[Track Number XX] [Track Title] [Section Number]");
    const QAbstractItemModel* preview = editor.previewModel();
    // With no list rows, the editor previews one built-in sample row.
    QCOMPARE(preview->rowCount(), 1);
    QCOMPARE(preview->headerData(0, Qt::Horizontal).toString(), QString("Source"));
    QCOMPARE(preview->headerData(1, Qt::Horizontal).toString(), QString("Destination"));
    QCOMPARE(Cell(preview, 0, 0), QString("/home/Username/Music/All for Love.mp3"));
    // The sample gives track "06" and section "007", written under the cut output folder with the
    // source's extension.
    QCOMPARE(Cell(preview, 0, 1), QString("/out/06 All for Love 007.mp3"));
  }
  settings_.numberDigits = 2;
  // Given rows replace the sample. One row has an empty artist and track 0, to show the fallbacks.
  const std::vector<CListEntry> rows = {Row("/a/", "one.mp3", "AC/DC", 3),
                                        Row("/b/c/", "two.mp2", "", 0)};
  CPattern editor(settings_, rows, prompts_, nullptr);
  editor.SetPattern("[Artist]\\[Track Number XX] of [Section Count]");
  const QAbstractItemModel* preview = editor.previewModel();
  QCOMPARE(preview->rowCount(), 2);
  QCOMPARE(Cell(preview, 0, 0), QString("/a/one.mp3"));
  // The slash in "AC/DC" becomes "_" so it does not make an extra folder. Track 3 becomes "03"
  // under two digits, and the section count shows as 20.
  QCOMPARE(Cell(preview, 0, 1), QString("/out/AC_DC/03 of 20.mp3"));
  QCOMPARE(Cell(preview, 1, 0), QString("/b/c/two.mp2"));
  // An empty artist falls back to the text "Artist" and track 0 gives "00". The ".mp2" source
  // still gets a ".mp3" destination.
  QCOMPARE(Cell(preview, 1, 1), QString("/out/Artist/00 of 20.mp3"));
}

void PatternDialogsTest::editorRemembersItsLayout() {
  QTemporaryDir folder;
  // A layout file in a temporary folder keeps this test away from real settings.
  QSettings layout(folder.filePath("Layout.ini"), QSettings::IniFormat);
  {
    CPattern editor(settings_, {}, prompts_, &layout);
    editor.resize(700, 400);
    editor.show();
    // Rejecting and leaving the scope stores the editor's placement and the preview's column
    // widths in the layout file.
    editor.reject();
  }
  QVERIFY(!layout.value("Position/{95510ABA-B500-4CF8-A224-D6EA7BC346DC}").toByteArray().isEmpty());
  QCOMPARE(layout.value("PreviewList/Column").toByteArray().size(), 8);  // two 32-bit widths
  // A new editor reading the same file comes back at the stored 700 by 400.
  CPattern again(settings_, {}, prompts_, &layout);
  QCOMPARE(again.size(), QSize(700, 400));
}

void PatternDialogsTest::replacementRulesRoundTrip() {
  // Rule 1 is set beforehand to show that rules the user leaves alone survive an accept.
  settings_.replaceRules[1] = "-";
  {
    COptAdv dialog(settings_);
    QCOMPARE(dialog.windowTitle(), QString("Advanced Output Options"));
    // Each edit field starts with the current setting for its rule.
    for (std::size_t i = 0; i < kReplaceRuleCount; ++i)
      QCOMPARE(dialog.ruleEdit(i)->text().toStdString(), settings_.replaceRules[i]);
    // Leading and trailing blanks are trimmed and the slash is replaced, giving "x_y".
    dialog.ruleEdit(0)->setText(" x/y ");
    // An empty rule is allowed and is stored empty.
    dialog.ruleEdit(9)->setText("");
    // The colon becomes "_" while the inner blank stays, giving "Unknown_ Year".
    dialog.ruleEdit(13)->setText("Unknown: Year");
    dialog.accept();
  }
  QCOMPARE(settings_.replaceRules[0], std::string("x_y"));
  QCOMPARE(settings_.replaceRules[1], std::string("-"));
  QCOMPARE(settings_.replaceRules[9], std::string(""));
  QCOMPARE(settings_.replaceRules[13], std::string("Unknown_ Year"));

  // Reject must leave every rule as it was, even after an edit field changed.
  const ReplaceRules before = settings_.replaceRules;
  COptAdv cancelled(settings_);
  cancelled.ruleEdit(2)->setText("changed");
  cancelled.reject();
  QVERIFY(settings_.replaceRules == before);
}

void PatternDialogsTest::patternListCommands() {
  std::vector<std::string> patterns = BuiltInPatterns();
  // Selects the fifth built-in pattern, so the box's starting selection can be checked.
  settings_.cutPattern = 4;
  CPatternListBox box(PatternListContext{settings_, patterns, prompts_});
  QSignalSpy changed(&box, &CPatternListBox::patternsChanged);
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> opened;
  // The runner replaces the real editor. It records the text the editor opened with and returns
  // the next scripted answer, where nullopt stands for Cancel. Each click that opens the editor
  // needs an answer queued, since front() is taken on the deque.
  box.SetEditorRunner([&](const std::string& initial) {
    opened.push_back(initial);
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  });
  QComboBox* list = box.patternList();
  QCOMPARE(list->count(), 17);
  QCOMPARE(list->currentIndex(), 4);

  answers = {std::string("[Artist] new")};
  // Add opens the editor empty, appends the answer and selects it: index 17 of 18.
  box.addButton()->click();
  QCOMPARE(opened.back(), std::string(""));
  QCOMPARE(patterns.size(), 18u);
  QCOMPARE(settings_.cutPattern, 17);
  QCOMPARE(list->currentText(), QString("[Artist] new"));

  // A cancelled Add leaves the list unchanged.
  answers = {std::nullopt};  // Cancel
  box.addButton()->click();
  QCOMPARE(patterns.size(), 18u);

  // Choosing in the drop-down writes the index straight into the settings.
  list->setCurrentIndex(2);
  QCOMPARE(settings_.cutPattern, 2);
  answers = {std::string("edited")};
  // Edit opens the editor with the selected text, replaces that entry in place and keeps the
  // selection.
  box.editButton()->click();
  QCOMPARE(opened.back(), BuiltInPatterns()[2]);
  QCOMPARE(patterns[2], std::string("edited"));
  QCOMPARE(list->currentIndex(), 2);
  QCOMPARE(list->itemText(2), QString("edited"));

  // Deleting the selected entry moves the selection to index 0.
  box.deleteButton()->click();
  QCOMPARE(patterns.size(), 17u);
  QCOMPARE(settings_.cutPattern, 0);
  QCOMPARE(list->currentIndex(), 0);

  // Deleting every entry leaves the selection at -1 and the drop-down empty.
  while (!patterns.empty())
    box.deleteButton()->click();
  QCOMPARE(settings_.cutPattern, -1);
  QCOMPARE(list->count(), 0);
  const std::size_t openedBefore = opened.size();
  // With nothing selected, Edit does not open the editor.
  box.editButton()->click();  // nothing selected: no editor
  QCOMPARE(opened.size(), openedBefore);

  // Reset restores the built-in list and selects index 0.
  box.resetButton()->click();
  QCOMPARE(patterns, BuiltInPatterns());
  QCOMPARE(settings_.cutPattern, 0);
  QCOMPARE(list->count(), 17);
  // One add, one edit, 18 deletes and one reset changed the list, which is 21 commands. The check
  // only asks for at least 20 signals.
  QVERIFY(changed.count() >= 20);

  // The drop-down is wide enough for the longest pattern.
  const QFontMetrics metrics = list->view()->fontMetrics();
  int widest = 0;
  for (const std::string& pattern : patterns)
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(pattern)));
  // The popup's minimum width must exceed the widest pattern's text in the popup's own font.
  QVERIFY(list->view()->minimumWidth() > widest);

  int advancedRuns = 0;
  QSignalSpy rules(&box, &CPatternListBox::rulesChanged);
  // The runner replaces the rules dialog. One click must run it once and emit rulesChanged once.
  box.SetAdvancedRunner([&] { ++advancedRuns; });
  box.advancedButton()->click();
  QCOMPARE(advancedRuns, 1);
  QCOMPARE(rules.count(), 1);
}

void PatternDialogsTest::patternListOpensTheRealDialogs() {
  std::vector<std::string> patterns = BuiltInPatterns();
  int listReads = 0;
  PatternListContext context{settings_, patterns, prompts_};
  // The box asks for the list rows only when it opens the editor. The counter shows one read for
  // one Add.
  context.listRows = [&] {
    ++listReads;
    return std::vector<CListEntry>{Row("/a/", "one.mp3", "X", 1)};
  };
  CPatternListBox box(context);
  box.show();

  int previewRows = -1;
  // Add blocks inside the modal editor's own event loop. A zero-time timer queued before the click
  // therefore runs while the editor is up and drives it.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<CPattern*>(QApplication::activeModalWidget());
    QVERIFY(editor);
    previewRows = editor->previewModel()->rowCount();
    // In C++ source "\\\\" is two backslashes, so this OK is refused with one message and the
    // editor stays open.
    editor->patternEdit()->setText("[Artist] \\\\ [Album]");
    editor->okButton()->click();  // refused: two separators in a row
    // The second OK is accepted. The blanks beside the single separator are trimmed before the
    // pattern is appended at index 17.
    editor->patternEdit()->setText("[Artist] \\ [Album]");
    editor->okButton()->click();
  });
  box.addButton()->click();
  QCOMPARE(listReads, 1);
  QCOMPARE(previewRows, 1);
  QCOMPARE(prompts_.messages.size(), 1u);
  QCOMPARE(patterns.back(), std::string("[Artist]\\[Album]"));
  QCOMPARE(settings_.cutPattern, 17);

  // Drives the real rules dialog the same way, from inside its modal loop.
  QTimer::singleShot(0, [] {
    auto* rules = qobject_cast<COptAdv*>(QApplication::activeModalWidget());
    QVERIFY(rules);
    rules->ruleEdit(7)->setText("Q");
    rules->accept();
  });
  // The spy is made before the click, so the signal sent when the dialog is accepted is counted.
  QSignalSpy changed(&box, &CPatternListBox::rulesChanged);
  box.advancedButton()->click();
  QCOMPARE(settings_.replaceRules[7], std::string("Q"));
  QCOMPARE(changed.count(), 1);
}

}  // namespace sundrel::gui

QTEST_MAIN(sundrel::gui::PatternDialogsTest)
#include "pattern_dialogs_test.moc"
