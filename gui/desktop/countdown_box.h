// The confirmation asked before an after-done action: caption "Confirmation", a warning, OK
// and Cancel with OK the default, kept above the other windows. It counts down once a tick,
// showing "%s = %d" on OK, and answers OK by itself when the count runs out; a mouse click
// anywhere in the box stops the count and leaves the choice to the user.
//
// Threads: the GUI thread.
#pragma once

#include <QMessageBox>
#include <QTimer>
#include <chrono>

#include "app/shell/after_done.h"

class QPushButton;

namespace sundrel::desktop {

class CCountdownBox : public QMessageBox {
  Q_OBJECT

 public:
  CCountdownBox(const QString& question, QWidget* parent, int seconds = kConfirmationSeconds,
                std::chrono::milliseconds tick = std::chrono::seconds(1));

  bool counting() const { return timer_.isActive(); }
  int secondsLeft() const { return secondsLeft_; }
  QPushButton* okButton() const { return okButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Tick();
  void ShowCount();

  QPushButton* okButton_ = nullptr;
  QString okText_;
  int secondsLeft_;
  QTimer timer_;
};

// Shows the box modally over `parent`: true for OK, also when the countdown ran out.
bool ConfirmWithCountdownBox(const QString& question, QWidget* parent,
                             int seconds = kConfirmationSeconds,
                             std::chrono::milliseconds tick = std::chrono::seconds(1));

}  // namespace sundrel::desktop
