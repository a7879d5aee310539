// The replacement rules ("Advanced Output Options", `COptAdv`): what stands for each of the
// nine characters no file name may hold, and what stands for an empty tag field. OK stores
// every edited text, cleaned of those characters and trimmed; Cancel changes nothing. Modal;
// user-interface thread.
#pragma once

#include <QDialog>
#include <array>

#include "app/jobs/settings.h"

class QLineEdit;

namespace sundrel::gui {

class COptAdv : public QDialog {
  Q_OBJECT

 public:
  explicit COptAdv(CSettings& settings, QWidget* parent = nullptr);

  // The edit of rule `index` (0 to 18).
  QLineEdit* ruleEdit(std::size_t index) const { return edits_[index]; }

  void accept() override;

 private:
  CSettings& settings_;
  std::array<QLineEdit*, kReplaceRuleCount> edits_ = {};
};

}  // namespace sundrel::gui
