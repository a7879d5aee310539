// The edit kinds the settings panels are made of: a whole-number edit with an up-down whose
// typed text may run past the up-down's range (the value is then brought into it), an edit of
// tenths with one decimal, and the time pickers. Numbers are shown with a '.' and without
// group separators whatever the user's locale, as the settings file holds them.
#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>
#include <QTimeEdit>
#include <string>
#include <vector>

#include "app/jobs/panel_values.h"

class QComboBox;
class QLabel;

namespace sundrel::gui {

class CNumberEdit : public QSpinBox {
  Q_OBJECT

 public:
  // `digits` > 0 shows the value zero-padded to that many digits ("%03d").
  CNumberEdit(int minimum, int maximum, int digits = 0, QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;

 private:
  int digits_;
};

// An up-down that counts tenths: the edit shows position / 10 with "%.1f".
class CTenthsEdit : public QDoubleSpinBox {
  Q_OBJECT

 public:
  CTenthsEdit(int minimumTenths, int maximumTenths, QWidget* parent = nullptr);
  int position() const { return TenthsFromValue(value()); }
  void setPosition(int tenths) { setValue(ValueFromTenths(tenths)); }
};

// A time picker, "HH:mm:ss" or "mm:ss".
QTimeEdit* MakeTimePicker(const QString& format, QWidget* parent);
// The picker's time, or the time `parts` stand for (up to 23:59:59 and 0-999 ms).
ClockParts PickedClock(const QTimeEdit* picker, int milliseconds = 0);
void ShowClock(QTimeEdit* picker, const ClockParts& parts);
// The clock parts of a stored millisecond value, at most what a picker can show.
ClockParts PickerClock(std::uint64_t ms);

// Fills a drop-down list with `items` (the program's texts).
void FillList(QComboBox* list, const std::vector<std::string>& items);
// A label that keeps its place in the layout while hidden.
void KeepPlaceWhenHidden(QWidget* widget);

QString Qt8(const std::string& text);
std::string Std8(const QString& text);

}  // namespace sundrel::gui
