/*
 * Narrows QSpinBox to plain whole numbers: validate filters characters while typing, and
 * valueFromText settles what the remaining text means.
 */
#include "ui/SpinEdit.h"
#include <cstdint>
#include "platform/SysUtils.h"

TSpinEdit::TSpinEdit(int MinValue, int MaxValue, int Increment, QWidget* Parent) : QSpinBox(Parent) {
  setRange(MinValue, MaxValue);
  setSingleStep(Increment);
  setWrapping(false);
  setAccelerated(false);
}

QValidator::State TSpinEdit::validate(QString& Input, int& /*Pos*/) const {
  const QChar Separator = QChar::fromLatin1(FormatSettings.DecimalSeparator);
  for (QChar C : Input) {
    const bool Allowed = (C >= u'0' && C <= u'9') || C == u'+' || C == u'-' || C == Separator;
    if (!Allowed)
      return QValidator::Invalid;
  }
  // Out-of-range values are clamped by the spin box itself, so every such text is acceptable.
  return QValidator::Acceptable;
}

int TSpinEdit::valueFromText(const QString& Text) const {
  int32_t Value = 0;
  // Text can pass validate and still be no whole number, such as a lone sign or one with a decimal
  // separator; it then reads as the minimum.
  if (!TryStrToInt(Text.toLatin1().toStdString(), Value))
    return minimum();
  return Value;
}

QString TSpinEdit::textFromValue(int Value) const {
  return QString::number(Value);
}
