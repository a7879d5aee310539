/*
 * Builds a dialog with one line edit per replacement rule, each seeded from the settings'
 * replaceRules and placed in one of two group boxes by its index. On OK the edited texts are
 * collected in index order and handed to StoreReplacementRules together with the settings before
 * the dialog closes; Cancel stores nothing.
 */
#include "gui/patterns/advanced_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/jobs/pattern_editor.h"
#include "gui/screen/screen_fit.h"

namespace sundrel::gui {

namespace {

// Labels by rule index; the same index links a label, its edit in edits_ and the stored rule, so
// this order must match replaceRules.
constexpr std::array<const char*, kReplaceRuleCount> kRuleLabels = {
    "Replace  \\  with:",   "Replace  /  with:",   "Replace  \"  with:",   "Replace  >  with:",
    "Replace  <  with:",    "Replace  |  with:",   "Replace  *  with:",    "Replace  ?  with:",
    "Replace  :  with:",    "Empty Artist:",       "Empty Album Artist:",  "Empty Album:",
    "Empty Genre:",         "Empty Year:",         "Empty Track Title:",   "Track Number 0 (X):",
    "Track Number 0 (XX):", "Total Tracks 0 (X):", "Total Tracks 0 (XX):",
};
// Rules 0 to 8 are character replacements and go to the first group; from 9 on they are
// empty-field rules, e.g. i = 8 ("Replace : with:") lands in the character group and i = 9 ("Empty
// Artist:") in the field group.
constexpr std::size_t kCharacterRules = 9;

}  // namespace

COptAdv::COptAdv(CSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle("Advanced Output Options");

  auto* characters = new QGroupBox("Invalid Filename Characters", this);
  auto* characterForm = new QFormLayout(characters);
  auto* fields = new QGroupBox("Empty Tag Fields", this);
  auto* fieldForm = new QFormLayout(fields);
  for (std::size_t i = 0; i < kReplaceRuleCount; ++i) {
    const bool character = i < kCharacterRules;
    // Parented to its group box, so Qt owns and deletes the edit with the dialog.
    edits_[i] = new QLineEdit(QString::fromStdString(settings_.replaceRules[i]),
                              character ? characters : fields);
    (character ? characterForm : fieldForm)->addRow(QString::fromLatin1(kRuleLabels[i]), edits_[i]);
  }

  auto* groups = new QHBoxLayout;
  groups->addWidget(characters);
  groups->addWidget(fields);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &COptAdv::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &COptAdv::reject);
  auto* column = new QVBoxLayout(this);
  column->addLayout(groups);
  column->addWidget(buttons);
  KeepOnScreen(*this);
}

void COptAdv::accept() {
  ReplaceRules edited;
  for (std::size_t i = 0; i < kReplaceRuleCount; ++i)
    edited[i] = edits_[i]->text().toStdString();
  // The rules are stored before QDialog::accept, so once exec returns Accepted the settings
  // already hold them.
  StoreReplacementRules(edited, settings_);
  QDialog::accept();
}

}  // namespace sundrel::gui
