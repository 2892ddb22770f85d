// The options dialog: what it shows of the settings, what OK and Cancel leave in them, and how
// it behaves as a modal dialog.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include "settings/Options.h"
#include "ui/Dialogs.h"
#include "ui/OptionForm.h"
#include "ui/SpinEdit.h"

namespace {

// The twelve settings the dialog shows.
struct TShownSettings {
  // Counted in days, although the dialog shows hours: 48 hours on screen are 2.0 here.
  double UpdateInterval;
  int32_t EasternVisibility, WesternVisibility, FrequencyMargin, SRMargin;
  bool ImportFeeds, CBand, KuBand;
  std::string HostName, UserName, Password, SatXmlPath;
  bool operator==(const TShownSettings&) const = default;
};

// Copies the values, so the result still holds the old state after the dialog has written to the
// settings. The initialisers follow the member order of TShownSettings; swapping two of the same
// type, such as the two visibilities, would compile without a word.
TShownSettings Shown(const TOption& O) {
  return {O.UpdateInterval, O.EasternVisibility, O.WesternVisibility, O.FrequencyMargin, O.SRMargin,
          O.ImportFeeds,    O.CBand,             O.KuBand,            O.HostName,        O.UserName,
          O.Password,       O.SatXmlPath};
}

// Gives each test its own settings object in the global Option and a dialog that is built but not
// yet shown. Tests either call SetControls and ReadControls directly, to check the conversions
// alone, or go through RunModal, where showing the dialog fills the controls and OK reads them
// back.
class TOptionFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Set before TOption is constructed, so that a configuration path looked up through this
    // variable falls inside the temporary folder.
    qputenv("XDG_CONFIG_HOME", FDir.filePath(QStringLiteral("config")).toLocal8Bit());
    Option = new TOption(FDir.filePath(QStringLiteral("quillorn")).toStdString());
    Form = std::make_unique<TOptionForm>();
  }
  void TearDown() override {
    // The form goes before the settings, because its methods work on the global Option. The
    // pointer is then cleared so that nothing can reach the deleted object through it.
    Form.reset();
    delete Option;
    Option = nullptr;
  }

  // Shows the dialog modally; Action runs once it is up and must end it. A dialog still open
  // after a few seconds is cancelled, so a fault cannot hang the run.
  int RunModal(const std::function<void()>& Action) {
    bool TimedOut = false;
    // ShowModal blocks, so the action has to be queued beforehand; a zero timer fires as soon as
    // the dialog's own event loop runs.
    QTimer::singleShot(0, Form.get(), Action);
    QTimer Guard;
    Guard.setSingleShot(true);
    // The guard ends the dialog with mrCancel, the same result as the Cancel button, so TimedOut
    // is what tells the two apart. The lambda may refer to locals because Guard itself dies when
    // this function returns.
    QObject::connect(&Guard, &QTimer::timeout, Form.get(), [&] {
      TimedOut = true;
      Form->done(mrCancel);
    });
    Guard.start(5000);
    const int Result = Form->ShowModal();
    EXPECT_FALSE(TimedOut) << "the dialog did not close";
    return Result;
  }

  // Deleted from disk with the fixture object, which is after TearDown has released the form and
  // the settings.
  QTemporaryDir FDir;
  std::unique_ptr<TOptionForm> Form;
};

// Checks the form as constructed: SetControls is not called, so nothing here depends on the
// settings.
TEST_F(TOptionFormTest, LooksAsItShould) {
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Options"));
  // Equal minimum and maximum sizes make the dialog impossible to resize.
  EXPECT_EQ(Form->minimumSize(), QSize(288, 253));
  EXPECT_EQ(Form->maximumSize(), QSize(288, 253));
  EXPECT_TRUE(Form->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(Form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowContextHelpButtonHint));

  ASSERT_EQ(Form->PageControl1->count(), 3);
  EXPECT_EQ(Form->PageControl1->tabText(0), QStringLiteral("Misc"));
  EXPECT_EQ(Form->PageControl1->tabText(1), QStringLiteral("Network"));
  EXPECT_EQ(Form->PageControl1->tabText(2), QStringLiteral("Feeds"));
  // The sheets are not in the order of their numbers: TabSheet2 is the first page and TabSheet1
  // the second.
  EXPECT_EQ(Form->PageControl1->widget(0), Form->TabSheet2);
  EXPECT_EQ(Form->PageControl1->widget(1), Form->TabSheet1);
  EXPECT_EQ(Form->PageControl1->widget(2), Form->TabSheet3);
  EXPECT_EQ(Form->PageControl1->currentIndex(), 0);

  struct TSpinCase { const char* Name; TSpinEdit* Spin; int Min, Max, Step; };
  const TSpinCase Spins[] = {
      {"VisEast", Form->VisEastSpinEdit, 0, 360, 5},
      {"VisWest", Form->VisWestSpinEdit, 0, 360, 5},
      {"UpdateInt", Form->UpdateIntSpinEdit, 1, 65535, 1},
      {"FreqMargin", Form->FreqMarginSpinEdit, 0, 65535, 1},
      {"SRMargin", Form->SRMarginSpinEdit, 0, 65535, 1},
  };
  // These ranges also do the clamping that later tests rely on, for example 5000 tenths of a
  // degree ending as 360.
  for (const TSpinCase& S : Spins) {
    EXPECT_EQ(S.Spin->minimum(), S.Min) << S.Name;
    EXPECT_EQ(S.Spin->maximum(), S.Max) << S.Name;
    EXPECT_EQ(S.Spin->singleStep(), S.Step) << S.Name;
  }
  // The positions in the list matter, not just the texts: index 0 for East and 1 for West are the
  // direction numbers that LimitToSpin and SpinToLimit take.
  for (QComboBox* Box : {Form->VisEastComboBox, Form->VisWestComboBox}) {
    ASSERT_EQ(Box->count(), 2);
    EXPECT_FALSE(Box->isEditable());
    EXPECT_EQ(Box->itemText(0), QStringLiteral("Degrees East"));
    EXPECT_EQ(Box->itemText(1), QStringLiteral("Degrees West"));
  }
  EXPECT_EQ(Form->VisEastComboBox->currentIndex(), 0);
  EXPECT_EQ(Form->VisWestComboBox->currentIndex(), 1);
  EXPECT_EQ(Form->PasswordEdit->echoMode(), QLineEdit::Password);
  // Inside a QDialog a default or auto-default button is clicked by Enter, so both properties must
  // be off for Enter to leave the dialog open.
  for (QPushButton* Button : {Form->OKButton, Form->CancelButton}) {
    EXPECT_FALSE(Button->isDefault());
    EXPECT_FALSE(Button->autoDefault());
  }
  const QString Hint = QStringLiteral("Margins: These values determine of a transponder is already listed or new");
  EXPECT_EQ(Form->FreqMarginLabel->toolTip(), Hint);
  EXPECT_EQ(Form->SRMarginLabel->toolTip(), Hint);
  // The caption is broken over lines; turning the breaks into blanks keeps the comparison
  // independent of where they fall.
  EXPECT_EQ(Form->ImportFeedsCheckBox->text().replace(u'\n', u' '),
            QStringLiteral("Import European feed frequencies from Satelliweb"));
  EXPECT_EQ(Form->KSymLabel->text(), QStringLiteral("kSym/S"));
}

// Follows the defaults into the controls and back through OK. The stored western limit 1900 counts
// tenths of a degree eastwards, so it appears as (3600 - 1900) / 10 = 170 degrees West; 2.0 days
// appear as 48 hours and a margin of 2000 as 2.
TEST_F(TOptionFormTest, DefaultsAreShownAndKeptByOK) {
  Form->SetControls();
  EXPECT_EQ(Form->UpdateIntSpinEdit->value(), 48);
  EXPECT_EQ(Form->VisEastSpinEdit->value(), 170);
  EXPECT_EQ(Form->VisEastComboBox->currentText(), QStringLiteral("Degrees East"));
  EXPECT_EQ(Form->VisWestSpinEdit->value(), 170);
  EXPECT_EQ(Form->VisWestComboBox->currentText(), QStringLiteral("Degrees West"));
  EXPECT_EQ(Form->FreqMarginSpinEdit->value(), 2);
  EXPECT_EQ(Form->SRMarginSpinEdit->value(), 10);
  EXPECT_TRUE(Form->KuBandCheckBox->isChecked());
  EXPECT_FALSE(Form->CBandCheckBox->isChecked());
  EXPECT_FALSE(Form->ImportFeedsCheckBox->isChecked());
  EXPECT_EQ(Form->HostEdit->text().toStdString(), Option->HostName);
  EXPECT_EQ(Form->UserEdit->text(), QStringLiteral("root"));
  EXPECT_EQ(Form->SatXmlPathEdit->text(), QStringLiteral("/var/etc"));

  const int Result = RunModal([this] { Form->OKButton->click(); });
  EXPECT_EQ(Result, mrOk);
  EXPECT_EQ(Option->UpdateInterval, 2.0);
  EXPECT_EQ(Option->EasternVisibility, 1700);
  EXPECT_EQ(Option->WesternVisibility, 1900);
  EXPECT_EQ(Option->FrequencyMargin, 2000);
  EXPECT_EQ(Option->SRMargin, 10);
  EXPECT_TRUE(Option->KuBand);
  EXPECT_FALSE(Option->CBand);
  EXPECT_FALSE(Option->ImportFeeds);
}

// Days times 24 are rounded to the nearest whole hour, halves going to the even one: 0.1875 days
// are 4.5 hours and give 4, 0.5625 days are 13.5 hours and give 14. Values outside 1 to 65535
// hours end at the nearer bound, and a NaN ends at 1. OK then stores the shown hours, so a
// fraction of an hour is lost.
TEST_F(TOptionFormTest, UpdateIntervalIsShownInWholeHoursRoundingToEven) {
  struct TCase { double Days; int Hours; double DaysAfterOK; };
  const TCase Cases[] = {
      {2.0, 48, 2.0},
      {0.1875, 4, 4 / 24.0},   // 4.5 hours
      {0.5625, 14, 14 / 24.0}, // 13.5 hours
      {1 / 24.0, 1, 1 / 24.0},
      {0.01, 1, 1 / 24.0},      // below the range
      {3000.0, 65535, 65535 / 24.0},
      {1e300, 65535, 65535 / 24.0},
      {std::nan(""), 1, 1 / 24.0},
  };
  for (const TCase& C : Cases) {
    Option->UpdateInterval = C.Days;
    Form->SetControls();
    EXPECT_EQ(Form->UpdateIntSpinEdit->value(), C.Hours) << C.Days;
    Form->ReadControls();
    // Hours divided by 24 seldom have an exact binary form, hence the comparison with a small
    // tolerance.
    EXPECT_DOUBLE_EQ(Option->UpdateInterval, C.DaysAfterOK) << C.Days;
  }
}

// The frequency margin is stored in kHz and shown in thousands, with the remainder cut off rather
// than rounded: 999 shows as 0. OK writes the shown number times 1000, so 2500 comes back as 2000
// even if the user changed nothing.
TEST_F(TOptionFormTest, MarginsAreShownInTheirUnitsAndClamped) {
  struct TCase { int32_t FreqKHz; int FreqShown; int32_t FreqAfterOK; int32_t SR; int SRShown; };
  const TCase Cases[] = {
      {2000, 2, 2000, 10, 10},
      {2500, 2, 2000, 0, 0},
      {999, 0, 0, -3, 0},
      {-2500, 0, 0, 70000, 65535},
      {99999999, 65535, 65535000, 65535, 65535},
  };
  for (const TCase& C : Cases) {
    Option->FrequencyMargin = C.FreqKHz;
    Option->SRMargin = C.SR;
    Form->SetControls();
    EXPECT_EQ(Form->FreqMarginSpinEdit->value(), C.FreqShown) << C.FreqKHz;
    EXPECT_EQ(Form->SRMarginSpinEdit->value(), C.SRShown) << C.SR;
    Form->ReadControls();
    EXPECT_EQ(Option->FrequencyMargin, C.FreqAfterOK) << C.FreqKHz;
    // The symbol rate margin has no unit conversion, so what is stored after OK equals what was
    // shown, clamping included.
    EXPECT_EQ(Option->SRMargin, C.SRShown) << C.SR;
  }
}

// Direction 0 divides the limit by ten; any other number here, 7 included, counts as West and
// divides 3600 minus the limit. Halves go to the even degree: 1705 gives 170 and 1715 gives 172.
// The function itself does not clamp, so 4000 West yields -40 and the range of the spin edit has
// to catch it.
TEST(LimitConversion, LimitToSpin) {
  struct TCase { int32_t Limit, Direction, Degrees; };
  const TCase Cases[] = {
      {1700, 0, 170}, {1900, 1, 170}, {1705, 0, 170}, {1715, 0, 172}, {1905, 1, 170},
      {1234, 1, 237}, {3600, 0, 360}, {3595, 0, 360}, {0, 1, 360},    {5, 1, 360},
      {0, 0, 0},      {3600, 1, 0},   {1900, 7, 170}, {-20, 0, -2},   {4000, 1, -40},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(LimitToSpin(C.Limit, C.Direction), C.Degrees) << C.Limit << " dir " << C.Direction;
}

// The rows fit degrees brought into 0 to 359 first and then, for a direction other than 0,
// subtracted from the full circle. So 725 East is 5 degrees and gives 50, -10 East gives 3500, and
// both 0 and 360 West give 3600, not 0.
TEST(LimitConversion, SpinToLimit) {
  struct TCase { int32_t Degrees, Direction, Limit; };
  const TCase Cases[] = {
      {170, 0, 1700}, {170, 1, 1900}, {0, 1, 3600},  {360, 1, 3600}, {360, 0, 0},
      {0, 0, 0},      {359, 0, 3590}, {359, 1, 10},  {237, 1, 1230}, {-10, 0, 3500},
      {725, 0, 50},   {170, -1, 1900},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SpinToLimit(C.Degrees, C.Direction), C.Limit) << C.Degrees << " dir " << C.Direction;
}

// Combines both conversions with the clamping of the spin edit. Zero has two stored forms: 3600
// East is shown as 360 and comes back as 0, while 0 West is shown as 360 and comes back as 3600.
// An out-of-range 5000 East would be 500 degrees, is held at 360 and is stored as 0.
TEST_F(TOptionFormTest, LimitsRoundTripThroughTheDirectionLists) {
  struct TCase { int32_t Limit; int Direction; int Shown; int32_t AfterOK; };
  const TCase Cases[] = {
      {1700, 0, 170, 1700}, {1900, 1, 170, 1900}, {1234, 1, 237, 1230},
      {3600, 1, 0, 3600},   {0, 1, 360, 3600},    {3600, 0, 360, 0},
      {-50, 0, 0, 0},       {5000, 0, 360, 0},
  };
  for (const TCase& C : Cases) {
    // The direction is chosen before SetControls, which converts the limit for whatever the list
    // holds and leaves the list alone.
    Form->VisEastComboBox->setCurrentIndex(C.Direction);
    Form->VisWestComboBox->setCurrentIndex(C.Direction);
    Option->EasternVisibility = C.Limit;
    Option->WesternVisibility = C.Limit;
    Form->SetControls();
    EXPECT_EQ(Form->VisEastSpinEdit->value(), C.Shown) << C.Limit;
    EXPECT_EQ(Form->VisWestSpinEdit->value(), C.Shown) << C.Limit;
    Form->ReadControls();
    EXPECT_EQ(Option->EasternVisibility, C.AfterOK) << C.Limit;
    EXPECT_EQ(Option->WesternVisibility, C.AfterOK) << C.Limit;
  }
}

TEST_F(TOptionFormTest, DirectionListsAndPageSurviveBetweenShowings) {
  // Both showings use the same form object, which is what lets the lists and the page keep their
  // state.
  int Result = RunModal([this] {
    EXPECT_EQ(Form->PageControl1->currentIndex(), 0);
    Form->VisEastComboBox->setCurrentIndex(1);
    Form->PageControl1->setCurrentIndex(2);
    Form->OKButton->click();
  });
  EXPECT_EQ(Result, mrOk);
  // Only the direction was switched; the spin edit still held 170, which read as West is 3600 -
  // 1700 = 1900.
  EXPECT_EQ(Option->EasternVisibility, 1900);
  EXPECT_EQ(Option->WesternVisibility, 1900);

  Result = RunModal([this] {
    EXPECT_EQ(Form->PageControl1->currentIndex(), 2);
    EXPECT_EQ(Form->VisEastComboBox->currentIndex(), 1);
    // The stored 1900 is converted with the direction left over from the first showing, so 170
    // appears again.
    EXPECT_EQ(Form->VisEastSpinEdit->value(), 170);
    Form->CancelButton->click();
  });
  EXPECT_EQ(Result, mrCancel);
}

TEST_F(TOptionFormTest, CancelAndClosingCopyNothing) {
  const TShownSettings Before = Shown(*Option);
  const std::function<void()> Endings[] = {
      [this] { Form->CancelButton->click(); },
      [this] { Form->close(); }, // the title bar's close button
  };
  // The second ending starts from the same settings as the first, because the first must have left
  // them untouched.
  for (const auto& End : Endings) {
    const int Result = RunModal([this, &End] {
      // Each control gets a value different from its default, so a single setting copied by
      // mistake shows up in the comparison.
      Form->UpdateIntSpinEdit->setValue(5);
      Form->VisEastSpinEdit->setValue(20);
      Form->VisWestSpinEdit->setValue(20);
      Form->FreqMarginSpinEdit->setValue(7);
      Form->SRMarginSpinEdit->setValue(3);
      Form->ImportFeedsCheckBox->setChecked(true);
      Form->CBandCheckBox->setChecked(true);
      Form->KuBandCheckBox->setChecked(false);
      Form->HostEdit->setText(QStringLiteral("x"));
      Form->UserEdit->setText(QStringLiteral("x"));
      Form->PasswordEdit->setText(QStringLiteral("x"));
      Form->SatXmlPathEdit->setText(QStringLiteral("x"));
      End();
    });
    EXPECT_EQ(Result, mrCancel);
    EXPECT_TRUE(Shown(*Option) == Before);
  }
}

TEST_F(TOptionFormTest, EnterAndEscapeDoNotCloseTheDialog) {
  const int Result = RunModal([this] {
    // Return and the keypad's Enter are separate keys in Qt, so both are tried.
    for (Qt::Key Key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
      for (QWidget* Target : {static_cast<QWidget*>(Form.get()), static_cast<QWidget*>(Form->HostEdit),
                              static_cast<QWidget*>(Form->UpdateIntSpinEdit), static_cast<QWidget*>(Form->OKButton)}) {
        // The key goes straight to the given widget, whichever has the focus. Visibility is
        // checked after each press, which names the key and the widget at fault.
        QTest::keyClick(Target, Key);
        EXPECT_TRUE(Form->isVisible()) << "key " << Key << " on " << Target->metaObject()->className();
      }
    }
    Form->CancelButton->click();
  });
  EXPECT_EQ(Result, mrCancel);
}

TEST_F(TOptionFormTest, EveryShowingRefillsFromTheSettings) {
  RunModal([this] {
    Form->HostEdit->setText(QStringLiteral("typed and cancelled"));
    Form->CancelButton->click();
  });
  // Changed behind the dialog's back between two showings, so the second one can only pass if it
  // reads the settings anew.
  Option->HostName = "10.1.2.3";
  Option->SRMargin = 25;
  Option->CBand = true;
  RunModal([this] {
    EXPECT_EQ(Form->HostEdit->text(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(Form->SRMarginSpinEdit->value(), 25);
    EXPECT_TRUE(Form->CBandCheckBox->isChecked());
    Form->CancelButton->click();
  });
}

// Texts are neither trimmed nor completed: the blanks around the address and the trailing slash
// stay, and a null QString becomes an empty string. Each accented letter takes one byte in the
// settings, \xE4 for instance, where UTF-8 would need two.
TEST_F(TOptionFormTest, TextsAreTakenExactlyAsLatin1) {
  Form->SetControls();
  Form->HostEdit->setText(QStringLiteral(" 192.168.0.9 "));
  Form->UserEdit->setText(QString());
  Form->PasswordEdit->setText(QString::fromLatin1("p\xE4ss w\xF6rd"));
  Form->SatXmlPathEdit->setText(QStringLiteral("/etc/tuxbox/"));
  Form->ReadControls();
  EXPECT_EQ(Option->HostName, " 192.168.0.9 ");
  EXPECT_EQ(Option->UserName, "");
  EXPECT_EQ(Option->Password, "p\xE4ss w\xF6rd");
  EXPECT_EQ(Option->SatXmlPath, "/etc/tuxbox/");

  // Checks the way back: the single bytes must become the same letters again when the field is
  // refilled.
  Form->SetControls();
  EXPECT_EQ(Form->PasswordEdit->text(), QString::fromLatin1("p\xE4ss w\xF6rd"));
}

} // namespace
