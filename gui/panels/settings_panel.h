// What the six settings panels share: the record they show and change, the loading guard that
// keeps their own filling from writing back, the notice of a changed field, and the swallowed
// Enter and Esc keys (a panel sits in the main window; those keys must not reach it).
// User-interface thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "app/jobs/settings.h"

class QKeyEvent;
class QShowEvent;

namespace sundrel::gui {

class CSettingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit CSettingsPanel(CSettings& settings, QWidget* parent = nullptr);

  // Shows the record's values in every control: when created and after "Reset".
  void Load();

  // Every control writes its field as soon as it changes, so the record is always current;
  // there is nothing to save from a panel.

 signals:
  // A control wrote the field of this "Config.ini" key ("Mode", "GrpCount", ...).
  void settingChanged(const QString& key);

 protected:
  virtual void LoadControls() = 0;
  // True while Load() fills the controls: change handlers then write nothing back.
  bool loading() const { return loading_; }
  // Runs `fill` under the loading guard (a handler re-showing a value it just limited).
  template <typename Fill>
  void Show(Fill&& fill) {
    const bool was = loading_;
    loading_ = true;
    fill();
    loading_ = was;
  }
  void Changed(const char* key) { emit settingChanged(QString::fromLatin1(key)); }

  void keyPressEvent(QKeyEvent* event) override;
  // The first show sets the Tab order to follow the layout (OrderTabsByLayout).
  void showEvent(QShowEvent* event) override;

  CSettings& settings_;

 private:
  bool loading_ = false;
  bool tabOrderSet_ = false;
};

// Sets the Tab order of `panel`'s visible focusable controls to their places: line by line
// from the top, each line from left to right.
void OrderTabsByLayout(QWidget& panel);

}  // namespace sundrel::gui
