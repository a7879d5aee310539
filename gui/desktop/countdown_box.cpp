/*
 * Runs the countdown confirmation. The constructor labels OK with the count, showEvent starts the
 * timer, and each Tick lowers the count and clicks OK at zero. A mouse press anywhere in the box
 * stops the timer and puts OK's plain text back.
 */
#include "gui/desktop/countdown_box.h"

#include <QEvent>
#include <QPushButton>

namespace sundrel::desktop {

CCountdownBox::CCountdownBox(const QString& question, QWidget* parent, int seconds,
                             std::chrono::milliseconds tick)
    : QMessageBox(QMessageBox::Warning, kConfirmationCaption, question,
                  QMessageBox::Ok | QMessageBox::Cancel, parent),
      secondsLeft_(seconds) {
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setDefaultButton(QMessageBox::Ok);
  okButton_ = qobject_cast<QPushButton*>(button(QMessageBox::Ok));
  // The mnemonic ampersand is dropped so the count format shows the bare label.
  okText_ = okButton_->text().remove('&');
  timer_.setInterval(tick);
  connect(&timer_, &QTimer::timeout, this, &CCountdownBox::Tick);
  ShowCount();
}

void CCountdownBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  // The children exist only now; a click on any of them (text, icon, buttons) stops the
  // count as well as one on the box itself.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>())
    child->installEventFilter(this);
  raise();
  activateWindow();
  // The isActive check keeps a second show from restarting the timer. A count of zero or less
  // answers OK as soon as the event loop runs, without waiting for a tick.
  if (secondsLeft_ > 0 && !timer_.isActive())
    timer_.start();
  else if (secondsLeft_ <= 0)
    QTimer::singleShot(0, okButton_, &QPushButton::click);
}

bool CCountdownBox::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && timer_.isActive()) {
    timer_.stop();
    okButton_->setText(okText_);
  }
  return QMessageBox::eventFilter(watched, event);
}

void CCountdownBox::Tick() {
  // Example: with seconds 3, OK shows 3, the first two ticks show 2 and 1, and the third tick
  // clicks OK.
  --secondsLeft_;
  if (secondsLeft_ > 0) {
    ShowCount();
    return;
  }
  timer_.stop();
  okButton_->click();
}

void CCountdownBox::ShowCount() {
  okButton_->setText(
      QString::asprintf(kCountdownButtonFormat, qUtf8Printable(okText_), secondsLeft_));
}

bool ConfirmWithCountdownBox(const QString& question, QWidget* parent, int seconds,
                             std::chrono::milliseconds tick) {
  CCountdownBox box(question, parent, seconds, tick);
  box.exec();
  return box.clickedButton() == box.okButton();
}

}  // namespace sundrel::desktop
