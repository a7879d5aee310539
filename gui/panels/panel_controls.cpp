/*
 * Implements the shared edit controls and helpers that the panels are built from. CNumberEdit
 * replaces QSpinBox's parsing: validate accepts any signed run of up to 12 digits, even one
 * outside the range, valueFromText clamps it into the range, and textFromValue adds zero padding.
 * The time helpers move values between QTimeEdit pickers and ClockParts, capping hours to what a
 * picker can hold. The remaining helpers fill drop-downs, keep hidden widgets' space, and convert
 * between std::string and QString.
 */
#include "gui/panels/panel_controls.h"

#include <QComboBox>
#include <QLocale>
#include <QSizePolicy>

#include <algorithm>

namespace sundrel::gui {

CNumberEdit::CNumberEdit(int minimum, int maximum, int digits, QWidget* parent)
    : QSpinBox(parent), digits_(digits) {
  // The C locale keeps numbers free of group separators whatever the user's locale settings are.
  setLocale(QLocale::c());
  setRange(minimum, maximum);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setAccelerated(true);
}

QValidator::State CNumberEdit::validate(QString& text, int& /*pos*/) const {
  const QString trimmed = text.trimmed();
  // Empty text or a lone sign counts as Intermediate so the user can keep typing.
  if (trimmed.isEmpty() || trimmed == QLatin1String("-") || trimmed == QLatin1String("+"))
    return QValidator::Intermediate;
  for (qsizetype i = 0; i < trimmed.size(); ++i) {
    const QChar c = trimmed[i];
    const bool sign = i == 0 && (c == u'-' || c == u'+');
    if (!sign && !c.isDigit())
      return QValidator::Invalid;
  }
  // Text is capped at 12 characters, which keeps toLongLong from overflowing; the range is not
  // checked here. For example, with range 1-10 the text "250" is Acceptable, and valueFromText
  // then gives 10.
  return trimmed.size() > 12 ? QValidator::Invalid : QValidator::Acceptable;
}

int CNumberEdit::valueFromText(const QString& text) const {
  bool ok = false;
  const qlonglong typed = text.trimmed().toLongLong(&ok);
  // Text that does not parse becomes the minimum.
  if (!ok)
    return minimum();
  return static_cast<int>(std::clamp<qlonglong>(typed, minimum(), maximum()));
}

QString CNumberEdit::textFromValue(int value) const {
  // For example, digits_ 3 and value 7 give "007".
  if (digits_ > 0)
    return QString::number(value).rightJustified(digits_, u'0');
  return QString::number(value);
}

CTenthsEdit::CTenthsEdit(int minimumTenths, int maximumTenths, QWidget* parent)
    : QDoubleSpinBox(parent) {
  setLocale(QLocale::c());
  setDecimals(1);
  setSingleStep(0.1);
  setRange(ValueFromTenths(minimumTenths), ValueFromTenths(maximumTenths));
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  setAccelerated(true);
}

QTimeEdit* MakeTimePicker(const QString& format, QWidget* parent) {
  auto* picker = new QTimeEdit(parent);
  picker->setDisplayFormat(format);
  picker->setTimeRange(QTime(0, 0, 0), QTime(23, 59, 59));
  // The up-down steps the seconds until the user picks another section.
  picker->setCurrentSection(QDateTimeEdit::SecondSection);
  return picker;
}

ClockParts PickedClock(const QTimeEdit* picker, int milliseconds) {
  const QTime time = picker->time();
  ClockParts parts;
  parts.hours = static_cast<std::uint64_t>(time.hour());
  parts.minutes = time.minute();
  parts.seconds = time.second();
  parts.milliseconds = milliseconds;
  return parts;
}

void ShowClock(QTimeEdit* picker, const ClockParts& parts) {
  // Hours above 23 are shown as 23, so 30 hours appears as 23:mm:ss.
  picker->setTime(QTime(static_cast<int>(std::min<std::uint64_t>(parts.hours, 23)), parts.minutes,
                        parts.seconds));
}

ClockParts PickerClock(std::uint64_t ms) {
  return SplitMilliseconds(std::min(ms, kLargestPickerMs));
}

void FillList(QComboBox* list, const std::vector<std::string>& items) {
  list->clear();
  for (const std::string& item : items)
    list->addItem(Qt8(item));
}

void KeepPlaceWhenHidden(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

QString Qt8(const std::string& text) {
  return QString::fromStdString(text);
}

std::string Std8(const QString& text) {
  return text.toStdString();
}

}  // namespace sundrel::gui
