/*
 * Fills a fixed-size modal dialog from the global Option and writes the values back only when OK
 * is pressed. The constructor makes three tab pages and then the two buttons. A showing by the
 * program runs showEvent, FormShow and SetControls, which copies Option into the controls;
 * OKButtonClick runs ReadControls, the reverse copy, before it ends the dialog. The two copies
 * mirror each other, so a setting added to one belongs in the other too. Visibility limits pass
 * through LimitToSpin and SpinToLimit, because Option holds tenths of a degree eastward while the
 * dialog shows whole degrees east or west.
 */
#include "ui/OptionForm.h"
#include <cmath>
#include <limits>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include "settings/Options.h"
#include "ui/Dialogs.h"
#include "platform/Latin1.h"
#include "ui/SpinEdit.h"

// main creates the dialog after the main window, its parent, and deletes it before that window.
TOptionForm* OptionForm = nullptr;

namespace {

// These equal the entry positions in NewDirectionList, because the list index itself is passed on
// as Direction.
constexpr int DirectionEast = 0;
constexpr int DirectionWest = 1;
const char* const MarginHint = "Margins: These values determine of a transponder is already listed or new";

// Nearest whole number, a tie to the even neighbour, saturated to 32 bits (NaN to the lowest),
// so hand-edited settings far out of range still give a value the spin edits can clamp.
int32_t RoundToInt32(double X) {
  // NaN fails every ordered comparison, so without this test it would pass both range checks and
  // reach the cast, which is undefined for it.
  if (std::isnan(X))
    return std::numeric_limits<int32_t>::min();
  // nearbyint follows the rounding mode in force, by default ties to even: 2.5 gives 2 and 3.5
  // gives 4.
  const double R = std::nearbyint(X);
  // The range checks come before the cast, since converting a double that does not fit in 32 bits
  // is undefined.
  if (R <= std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  if (R >= std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(R);
}

QComboBox* NewDirectionList(int Current, QWidget* Parent) {
  auto* Box = new QComboBox(Parent);
  Box->setEditable(false);
  Box->addItem(QStringLiteral("Degrees East"));
  Box->addItem(QStringLiteral("Degrees West"));
  Box->setCurrentIndex(Current);
  return Box;
}

// The dialog's fixed area leaves room for small margins only.
template <class TLayout>
TLayout* Compact(TLayout* Layout) {
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->setSpacing(3);
  return Layout;
}

// Buddy must already exist, so the Build methods make each control before its label; the layout
// decides where they stand.
QLabel* NewLabel(const char* Text, QWidget* Buddy, QWidget* Parent) {
  auto* Label = new QLabel(QString::fromLatin1(Text), Parent);
  Label->setBuddy(Buddy);
  return Label;
}

} // namespace

// Limits count eastward, so a western reading is the rest of the circle: 3300 is 330 degrees east,
// or 360 - 330 = 30 degrees west. A tie such as 195 becomes 19.5 and then 20.
int32_t LimitToSpin(int32_t Limit, int32_t Direction) {
  const double Degrees = Limit / 10.0;
  return RoundToInt32(Direction == DirectionEast ? Degrees : 360.0 - Degrees);
}

int32_t SpinToLimit(int32_t Degrees, int32_t Direction) {
  // Same result as adding or subtracting 360 until it lies in 0..359, in bounded time.
  int32_t D = Degrees % 360;
  // The remainder takes the sign of Degrees: -30 % 360 is -30, and adding 360 gives 330.
  if (D < 0)
    D += 360;
  // 30 west gives 3600 - 300 = 3300, which undoes LimitToSpin. 0 west gives 3600, the far end of
  // the range, not 0.
  return Direction == DirectionEast ? D * 10 : 3600 - D * 10;
}

TOptionForm::TOptionForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Options"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  QFont DialogFont(QStringLiteral("MS Sans Serif"));
  DialogFont.setPointSize(8);
  setFont(DialogFont);
  setFixedSize(288, 253);

  PageControl1 = new QTabWidget(this);
  // The pages must exist before the Build methods run, which use them as parents of their group
  // boxes and layouts.
  TabSheet2 = new QWidget;
  TabSheet1 = new QWidget;
  TabSheet3 = new QWidget;
  PageControl1->addTab(TabSheet2, QStringLiteral("Misc"));
  PageControl1->addTab(TabSheet1, QStringLiteral("Network"));
  PageControl1->addTab(TabSheet3, QStringLiteral("Feeds"));
  BuildMiscPage();
  BuildNetworkPage();
  BuildFeedsPage();
  PageControl1->setCurrentIndex(0);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
  // Enter itself before the dialog's keyPressEvent could swallow it.
  for (QPushButton* Button : {OKButton, CancelButton}) {
    Button->setAutoDefault(false);
    Button->setDefault(false);
  }
  connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(OKButton); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(CancelButton); });

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(OKButton);
  Buttons->addWidget(CancelButton);
  auto* Layout = Compact(new QVBoxLayout(this));
  Layout->addWidget(PageControl1, 1);
  Layout->addLayout(Buttons);
}

void TOptionForm::BuildMiscPage() {
  GroupBox2 = new QGroupBox(QStringLiteral("Transponders"), TabSheet2);
  CBandCheckBox = new QCheckBox(QStringLiteral("C Band"), GroupBox2);
  KuBandCheckBox = new QCheckBox(QStringLiteral("Ku Band"), GroupBox2);
  auto* Bands = Compact(new QVBoxLayout(GroupBox2));
  Bands->addWidget(CBandCheckBox);
  Bands->addWidget(KuBandCheckBox);

  GroupBox3 = new QGroupBox(QStringLiteral("Visibility Limits"), TabSheet2);
  // Both ends of the circle are allowed because LimitToSpin can yield either: limit 0 reads as 0
  // east but 360 west.
  VisEastSpinEdit = new TSpinEdit(0, 360, 5, GroupBox3);
  VisEastComboBox = NewDirectionList(DirectionEast, GroupBox3);
  VisEastLabel = NewLabel("East:", VisEastSpinEdit, GroupBox3);
  VisWestSpinEdit = new TSpinEdit(0, 360, 5, GroupBox3);
  VisWestComboBox = NewDirectionList(DirectionWest, GroupBox3);
  VisWestLabel = NewLabel("West:", VisWestSpinEdit, GroupBox3);
  auto* Limits = Compact(new QGridLayout(GroupBox3));
  Limits->addWidget(VisEastLabel, 0, 0);
  Limits->addWidget(VisEastSpinEdit, 0, 1);
  Limits->addWidget(VisEastComboBox, 0, 2);
  Limits->addWidget(VisWestLabel, 1, 0);
  Limits->addWidget(VisWestSpinEdit, 1, 1);
  Limits->addWidget(VisWestComboBox, 1, 2);

  auto* Page = Compact(new QVBoxLayout(TabSheet2));
  Page->addWidget(GroupBox2);
  Page->addWidget(GroupBox3);
  Page->addStretch();
}

void TOptionForm::BuildNetworkPage() {
  GroupBox1 = new QGroupBox(QStringLiteral("Internet"), TabSheet1);
  // The minimum of one hour keeps ReadControls from storing an interval of zero.
  UpdateIntSpinEdit = new TSpinEdit(1, 65535, 1, GroupBox1);
  UpdateIntLabel = NewLabel("Update Interval:", UpdateIntSpinEdit, GroupBox1);
  HoursLabel = new QLabel(QStringLiteral("Hours"), GroupBox1);
  auto* Internet = Compact(new QHBoxLayout(GroupBox1));
  Internet->addWidget(UpdateIntLabel);
  Internet->addWidget(UpdateIntSpinEdit);
  Internet->addWidget(HoursLabel);
  Internet->addStretch();

  GroupBox4 = new QGroupBox(QStringLiteral("FTP"), TabSheet1);
  HostEdit = new QLineEdit(GroupBox4);
  HostLabel = NewLabel("Hostname or IP:", HostEdit, GroupBox4);
  UserEdit = new QLineEdit(GroupBox4);
  UserLabel = NewLabel("Username:", UserEdit, GroupBox4);
  PasswordEdit = new QLineEdit(GroupBox4);
  PasswordEdit->setEchoMode(QLineEdit::Password);
  PasswordLabel = NewLabel("Password:", PasswordEdit, GroupBox4);
  SatXmlPathEdit = new QLineEdit(GroupBox4);
  SatXmlPathLabel = NewLabel("Path to Satellites.xml:", SatXmlPathEdit, GroupBox4);
  auto* Ftp = Compact(new QGridLayout(GroupBox4));
  Ftp->addWidget(HostLabel, 0, 0);
  Ftp->addWidget(HostEdit, 0, 1);
  Ftp->addWidget(UserLabel, 1, 0);
  Ftp->addWidget(UserEdit, 1, 1);
  Ftp->addWidget(PasswordLabel, 2, 0);
  Ftp->addWidget(PasswordEdit, 2, 1);
  Ftp->addWidget(SatXmlPathLabel, 3, 0);
  Ftp->addWidget(SatXmlPathEdit, 3, 1);

  auto* Page = Compact(new QVBoxLayout(TabSheet1));
  Page->addWidget(GroupBox1);
  Page->addWidget(GroupBox4);
  Page->addStretch();
}

void TOptionForm::BuildFeedsPage() {
  GroupBox5 = new QGroupBox(TabSheet3);
  // On two lines: in the fonts found here the caption is wider than the whole dialog.
  ImportFeedsCheckBox = new QCheckBox(QStringLiteral("Import European feed frequencies\nfrom Satelliweb"), GroupBox5);
  // The upper bound keeps the product in ReadControls well within 32 bits: 65535 * 1000 is
  // 65535000.
  FreqMarginSpinEdit = new TSpinEdit(0, 65535, 1, GroupBox5);
  FreqMarginLabel = NewLabel("Frequency margin:", FreqMarginSpinEdit, GroupBox5);
  MHzLabel = new QLabel(QStringLiteral("MHz"), GroupBox5);
  SRMarginSpinEdit = new TSpinEdit(0, 65535, 1, GroupBox5);
  SRMarginLabel = NewLabel("SR Margin:", SRMarginSpinEdit, GroupBox5);
  KSymLabel = new QLabel(QStringLiteral("kSym/S"), GroupBox5);
  FreqMarginLabel->setToolTip(QString::fromLatin1(MarginHint));
  SRMarginLabel->setToolTip(QString::fromLatin1(MarginHint));
  auto* Feeds = Compact(new QGridLayout(GroupBox5));
  Feeds->addWidget(ImportFeedsCheckBox, 0, 0, 1, 3);
  Feeds->addWidget(FreqMarginLabel, 1, 0);
  Feeds->addWidget(FreqMarginSpinEdit, 1, 1);
  Feeds->addWidget(MHzLabel, 1, 2);
  Feeds->addWidget(SRMarginLabel, 2, 0);
  Feeds->addWidget(SRMarginSpinEdit, 2, 1);
  Feeds->addWidget(KSymLabel, 2, 2);

  auto* Page = Compact(new QVBoxLayout(TabSheet3));
  Page->addWidget(GroupBox5);
  Page->addStretch();
}

// Closing the window by its title bar ends exec with Qt's own rejected code, which is neither mrOk
// nor mrCancel; whatever is not mrOk is folded into mrCancel.
int TOptionForm::ShowModal() {
  return exec() == mrOk ? mrOk : mrCancel;
}

void TOptionForm::FormShow(QObject* /*Sender*/) {
  SetControls();
}

// The direction lists are read here, not set: each limit is expressed in the direction its list
// shows at the moment, which may be left from an earlier showing. Values beyond a spin edit's
// range are clamped by setValue.
void TOptionForm::SetControls() {
  // The interval is kept in days and shown in hours. Rounding matters because hours / 24.0 * 24.0
  // may land just below a whole number, and truncation would then lose an hour.
  UpdateIntSpinEdit->setValue(RoundToInt32(Option->UpdateInterval * 24.0));
  VisEastSpinEdit->setValue(LimitToSpin(Option->EasternVisibility, VisEastComboBox->currentIndex()));
  VisWestSpinEdit->setValue(LimitToSpin(Option->WesternVisibility, VisWestComboBox->currentIndex()));
  FreqMarginSpinEdit->setValue(Option->FrequencyMargin / 1000);
  SRMarginSpinEdit->setValue(Option->SRMargin);
  ImportFeedsCheckBox->setChecked(Option->ImportFeeds);
  CBandCheckBox->setChecked(Option->CBand);
  KuBandCheckBox->setChecked(Option->KuBand);
  HostEdit->setText(ToQString(Option->HostName));
  UserEdit->setText(ToQString(Option->UserName));
  PasswordEdit->setText(ToQString(Option->Password));
  SatXmlPathEdit->setText(ToQString(Option->SatXmlPath));
}

// Each conversion inverts the one in SetControls. Nothing is rejected here, since the spin edits
// already hold their values within range.
void TOptionForm::ReadControls() {
  // The divisor is a floating one so that part days survive: 12 hours become 0.5.
  Option->UpdateInterval = UpdateIntSpinEdit->value() / 24.0;
  Option->EasternVisibility = SpinToLimit(VisEastSpinEdit->value(), VisEastComboBox->currentIndex());
  Option->WesternVisibility = SpinToLimit(VisWestSpinEdit->value(), VisWestComboBox->currentIndex());
  Option->FrequencyMargin = FreqMarginSpinEdit->value() * 1000;
  Option->SRMargin = SRMarginSpinEdit->value();
  Option->ImportFeeds = ImportFeedsCheckBox->isChecked();
  Option->CBand = CBandCheckBox->isChecked();
  Option->KuBand = KuBandCheckBox->isChecked();
  Option->HostName = FromQString(HostEdit->text());
  Option->UserName = FromQString(UserEdit->text());
  Option->Password = FromQString(PasswordEdit->text());
  Option->SatXmlPath = FromQString(SatXmlPathEdit->text());
}

// Option is updated before the modal loop ends, so a caller that gets mrOk from ShowModal can use
// the new settings at once.
void TOptionForm::OKButtonClick(QObject* /*Sender*/) {
  ReadControls();
  done(mrOk);
}

// Option is left as it was, and values typed into the controls are overwritten by SetControls at
// the next showing.
void TOptionForm::CancelButtonClick(QObject* /*Sender*/) {
  done(mrCancel);
}

void TOptionForm::showEvent(QShowEvent* Event) {
  // Only the dialog's own showing refills the controls, not a restore by the window system.
  if (!Event->spontaneous())
    FormShow(this);
  QDialog::showEvent(Event);
}

// Accepting the event without calling the base class stops QDialog from rejecting on Esc or
// clicking a default button on Enter, and keeps the key from travelling on to the parent.
void TOptionForm::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
  case Qt::Key_Escape:
  case Qt::Key_Enter:
  case Qt::Key_Return:
    Event->accept();
    return;
  default:
    QDialog::keyPressEvent(Event);
  }
}
