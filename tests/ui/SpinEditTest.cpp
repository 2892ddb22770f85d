// The spin edit of the options dialog: clamping, typing filter and the reading of its text.
#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <gtest/gtest.h>
#include "platform/SysUtils.h"
#include "ui/SpinEdit.h"

namespace {

// Replaces the text as a user would, then moves the focus away.
void TypeAndLeave(TSpinEdit& Spin, const QString& Keys) {
  // The old text is selected and deleted first; otherwise the keys would be added to the number
  // already there.
  Spin.selectAll();
  QTest::keyClick(&Spin, Qt::Key_Backspace);
  QTest::keyClicks(&Spin, Keys);
  // The spin edit is never shown and so has no real focus to lose. sendEvent delivers the event at
  // once, so the text is already read and clamped when this function returns.
  QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&Spin, &Out);
}

// The decimal separator is a global that tests here overwrite. The member below saves it while the
// fixture is constructed, before a test body runs, and TearDown puts it back.
class TSpinEditTest : public ::testing::Test {
protected:
  void TearDown() override { FormatSettings.DecimalSeparator = FSavedSeparator; }
  char FSavedSeparator = FormatSettings.DecimalSeparator;
};

TEST_F(TSpinEditTest, ValueSetFromCodeIsClamped) {
  struct TCase { int Min, Max, Set, Expected; };
  const TCase Cases[] = {
      {0, 360, 170, 170}, {0, 360, 361, 360}, {0, 360, -1, 0},
      {1, 65535, 0, 1},   {1, 65535, 70000, 65535}, {0, 65535, -2, 0},
  };
  for (const TCase& C : Cases) {
    TSpinEdit Spin(C.Min, C.Max, 1);
    Spin.setValue(C.Set);
    EXPECT_EQ(Spin.value(), C.Expected) << C.Set << " in " << C.Min << ".." << C.Max;
    EXPECT_EQ(Spin.text(), QString::number(C.Expected));
  }
}

TEST_F(TSpinEditTest, TypedTextIsReadAndClampedWhenFocusLeaves) {
  // Fixed so that the point in "1.5" passes the typing filter whatever the locale.
  FormatSettings.DecimalSeparator = '.';
  struct TCase { int Min; const char* Keys; const char* Shown; int Expected; };
  const TCase Cases[] = {
      {0, "45", "45", 45},
      {0, "500", "360", 360},         // above the maximum
      {0, "-20", "0", 0},             // below the minimum
      {0, "+7", "7", 7},
      {0, "4a5 x", "45", 45},         // letters and blanks are not typed
      {0, "1.5", "0", 0},             // the separator is typed, but 1.5 is no whole number
      {0, "--3", "0", 0},
      {0, "", "0", 0},
      {0, "99999999999", "0", 0},     // beyond 32 bits: no whole number
      {1, "0", "1", 1},
      {1, "+", "1", 1},
  };
  // Text that is no whole number counts as 0 and is then clamped, so a lone "+" gives 1 where the
  // minimum is 1. Starting at 100 shows that the previous value is not restored.
  for (const TCase& C : Cases) {
    TSpinEdit Spin(C.Min, 360, 5);
    Spin.setValue(100);
    TypeAndLeave(Spin, QString::fromLatin1(C.Keys));
    EXPECT_EQ(Spin.value(), C.Expected) << "typed '" << C.Keys << "'";
    EXPECT_EQ(Spin.text().toStdString(), C.Shown) << "typed '" << C.Keys << "'";
  }
}

TEST_F(TSpinEditTest, TypingAcceptsTheLocaleDecimalSeparatorOnly) {
  FormatSettings.DecimalSeparator = ',';
  TSpinEdit Spin(0, 360, 5);
  Spin.setValue(100);
  Spin.selectAll();
  QTest::keyClick(&Spin, Qt::Key_Backspace);
  QTest::keyClicks(&Spin, QStringLiteral("1.5"));
  EXPECT_EQ(Spin.text(), QStringLiteral("15"));
  Spin.selectAll();
  QTest::keyClick(&Spin, Qt::Key_Backspace);
  QTest::keyClicks(&Spin, QStringLiteral("1,5"));
  EXPECT_EQ(Spin.text(), QStringLiteral("1,5"));
  // Read without leaving the field: the text stays as typed, yet the value is already 0.
  EXPECT_EQ(Spin.value(), 0);
}

TEST_F(TSpinEditTest, ArrowStepsAreClamped) {
  struct TCase { int Start; Qt::Key Key; int Expected; };
  const TCase Cases[] = {
      {170, Qt::Key_Up, 175}, {170, Qt::Key_Down, 165},
      {358, Qt::Key_Up, 360}, {360, Qt::Key_Up, 360},
      {3, Qt::Key_Down, 0},   {0, Qt::Key_Down, 0},
  };
  // A step that overshoots stops at the bound: 358 + 5 gives 360 and 3 - 5 gives 0.
  for (const TCase& C : Cases) {
    TSpinEdit Spin(0, 360, 5);
    Spin.setValue(C.Start);
    QTest::keyClick(&Spin, C.Key);
    EXPECT_EQ(Spin.value(), C.Expected) << "from " << C.Start;
  }
}

} // namespace
