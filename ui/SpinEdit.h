#pragma once
// An integer spin edit: the value stays within its range, typing is limited to the characters
// of a number, and a text that is no whole number reads as the minimum.
#include <QSpinBox>

class TSpinEdit : public QSpinBox {
  Q_OBJECT
public:
  TSpinEdit(int MinValue, int MaxValue, int Increment, QWidget* Parent = nullptr);

protected:
  // Digits, "+", "-" and the locale's decimal separator only; any text of them is taken.
  QValidator::State validate(QString& Input, int& Pos) const override;
  // The whole-number reading of the text, or the minimum when it is no whole number.
  int valueFromText(const QString& Text) const override;
  // Plain decimal digits, so that every shown value can be typed back.
  QString textFromValue(int Value) const override;
};
