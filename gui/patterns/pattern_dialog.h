// The pattern editor (`CPattern`): an edit box for the pattern, one button per token that
// inserts it at the cursor, and a live preview of the output names of piece 7 of 20. OK
// refuses a pattern holding a character no file name may hold; an accepted pattern loses the
// blanks beside its folder separators. Modal; user-interface thread.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

class QLineEdit;
class QPushButton;
class QSettings;
class QTreeView;

namespace sundrel::gui {

class CPatternPreviewModel;

class CPattern : public QDialog {
  Q_OBJECT

 public:
  // `rows`: the file list's rows the preview shows (the sample row when empty). `layout`:
  // where the dialog keeps its placement and preview column widths (none: nothing kept).
  CPattern(const CSettings& settings, std::vector<CListEntry> rows, IPromptsPort& prompts,
           QSettings* layout, QWidget* parent = nullptr);

  void SetPattern(const std::string& pattern);
  // After OK: the accepted pattern, blanks beside separators removed.
  const std::string& AcceptedPattern() const { return accepted_; }

  QLineEdit* patternEdit() const { return edit_; }
  // The token buttons in the order of PatternTokenButtons().
  const std::vector<QPushButton*>& tokenButtons() const { return tokenButtons_; }
  QPushButton* okButton() const { return ok_; }
  const CPatternPreviewModel* previewModel() const { return preview_; }

  void accept() override;
  void done(int result) override;

 private:
  void UpdatePreview();
  void RestoreLayout();
  void SaveLayout();

  const CSettings& settings_;
  std::vector<CListEntry> rows_;
  IPromptsPort& prompts_;
  QSettings* layout_;
  QLineEdit* edit_ = nullptr;
  std::vector<QPushButton*> tokenButtons_;
  QPushButton* ok_ = nullptr;
  QTreeView* previewView_ = nullptr;
  CPatternPreviewModel* preview_ = nullptr;
  std::string accepted_;
};

}  // namespace sundrel::gui
