/*
 * Shows the pattern list in a combo box and lets the user add, edit, delete or reset patterns and
 * open the replacement rules. The patterns and the chosen index (cutPattern) live in the context's
 * vector and settings, held by reference and shared with the caller. Each button changes them
 * through the pattern list helpers, then AfterChange refills the combo box and emits
 * patternsChanged. The editor and the rules dialog can be replaced by runners set before the
 * buttons are used.
 */
#include "gui/patterns/pattern_list_box.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/jobs/pattern_list.h"
#include "gui/patterns/advanced_dialog.h"
#include "gui/patterns/pattern_dialog.h"

namespace sundrel::gui {

namespace {

QPushButton* Button(const char* text, QWidget* parent) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  // Without auto-default, pressing Enter does not click one of these buttons.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CPatternListBox::CPatternListBox(PatternListContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  list_ = new QComboBox(this);
  list_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list_->setMinimumContentsLength(20);
  add_ = Button("Add", this);
  edit_ = Button("Edit", this);
  delete_ = Button("Delete", this);
  reset_ = Button("Reset", this);
  advanced_ = Button("Advanced", this);

  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  top->addWidget(new QLabel("Output Pattern:", this));
  top->addWidget(list_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(4);
  for (QPushButton* button : {add_, edit_, delete_, reset_, advanced_})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addLayout(top);
  column->addLayout(buttons);

  // A choice by the user writes the index straight into cutPattern; filling_ suppresses this while
  // Load rebuilds the items, because clear and addItem also move the current index.
  connect(list_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (filling_)
      return;
    context_.settings.cutPattern = static_cast<std::int16_t>(index);
    emit patternsChanged();
  });
  connect(add_, &QPushButton::clicked, this, &CPatternListBox::Add);
  connect(edit_, &QPushButton::clicked, this, &CPatternListBox::Edit);
  connect(delete_, &QPushButton::clicked, this, &CPatternListBox::Delete);
  connect(reset_, &QPushButton::clicked, this, &CPatternListBox::Reset);
  connect(advanced_, &QPushButton::clicked, this, &CPatternListBox::Advanced);
  Load();
}

void CPatternListBox::Load() {
  filling_ = true;
  list_->clear();
  for (const std::string& pattern : context_.patterns)
    list_->addItem(QString::fromStdString(pattern));
  const int selected = context_.settings.cutPattern;
  // A stored choice out of range, e.g. 5 with three patterns, shows no selection (-1) while
  // cutPattern itself is left as stored.
  list_->setCurrentIndex(selected >= 0 && selected < list_->count() ? selected : -1);
  filling_ = false;
  // Runs after every refill, so the popup width follows the longest text now in the list.
  WidenDropDown();
}

std::optional<std::string> CPatternListBox::RunEditor(const std::string& initial) {
  // A set runner replaces the whole dialog, row lookup included.
  if (runEditor_)
    return runEditor_(initial);
  // Rows are fetched when the editor opens, so the preview shows the file list as it is then;
  // without a provider the list is empty.
  std::vector<CListEntry> rows =
      context_.listRows ? context_.listRows() : std::vector<CListEntry>{};
  CPattern editor(context_.settings, std::move(rows), context_.prompts, context_.layout, window());
  editor.SetPattern(initial);
  if (editor.exec() != QDialog::Accepted)
    return std::nullopt;
  return editor.AcceptedPattern();
}

void CPatternListBox::Add() {
  std::optional<std::string> text = RunEditor("");
  if (!text)
    return;
  // On failure the list is full; nothing is reloaded and no signal is sent.
  if (!AddPattern(context_.patterns, context_.settings.cutPattern, std::move(*text))) {
    context_.prompts.ShowMessage("The output pattern list is full.", MessageIcon::kError);
    return;
  }
  AfterChange();
}

void CPatternListBox::Edit() {
  const std::int16_t selected = context_.settings.cutPattern;
  // With no valid selection there is nothing to edit, so the editor does not open.
  if (selected < 0 || static_cast<std::size_t>(selected) >= context_.patterns.size())
    return;
  std::optional<std::string> text =
      RunEditor(context_.patterns[static_cast<std::size_t>(selected)]);
  if (!text)
    return;
  EditSelectedPattern(context_.patterns, selected, std::move(*text));
  AfterChange();
}

void CPatternListBox::Delete() {
  // The list is reloaded only when the helper reports that something was deleted.
  if (DeleteSelectedPattern(context_.patterns, context_.settings.cutPattern))
    AfterChange();
}

void CPatternListBox::Reset() {
  ResetPatternList(context_.patterns, context_.settings.cutPattern);
  AfterChange();
}

void CPatternListBox::Advanced() {
  // With a runner, rulesChanged follows whenever it returns; with the dialog, only after OK.
  if (runAdvanced_) {
    runAdvanced_();
  } else {
    COptAdv dialog(context_.settings, window());
    if (dialog.exec() != QDialog::Accepted)
      return;
  }
  emit rulesChanged();
}

void CPatternListBox::AfterChange() {
  Load();
  emit patternsChanged();
}

void CPatternListBox::WidenDropDown() {
  const QFontMetrics metrics = list_->view()->fontMetrics();
  int widest = 0;
  for (int i = 0; i < list_->count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(list_->itemText(i)));
  const int scrollBar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Popup minimum width is the widest item text plus the scroll bar plus two average characters,
  // e.g. 300 + 17 + 2 × 7 = 331 pixels.
  list_->view()->setMinimumWidth(widest + scrollBar + 2 * metrics.averageCharWidth());
}

}  // namespace sundrel::gui
