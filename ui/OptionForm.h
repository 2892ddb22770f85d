#pragma once
// The options dialog: twelve of the settings of the global Option, shown and changed modally.
#include <cstdint>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TSpinEdit;

// Visibility limit (tenths of a degree, eastward 0..3600) to whole degrees in the direction of a
// direction list index: 0 "Degrees East", any other "Degrees West". Ties round to even.
int32_t LimitToSpin(int32_t Limit, int32_t Direction);
// Whole degrees in a direction back to a limit in tenths; 360 counts as 0.
int32_t SpinToLimit(int32_t Degrees, int32_t Direction);

class TOptionForm : public QDialog {
  Q_OBJECT
public:
  explicit TOptionForm(QWidget* Parent = nullptr);

  // Shows the dialog modally; mrOk (1) after OK, mrCancel (2) otherwise.
  int ShowModal();

  void FormShow(QObject* Sender);
  void SetControls();
  void ReadControls();
  void OKButtonClick(QObject* Sender);
  void CancelButtonClick(QObject* Sender);

  QTabWidget* PageControl1;
  QWidget* TabSheet1; // "Network"
  QWidget* TabSheet2; // "Misc"
  QWidget* TabSheet3; // "Feeds"
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QGroupBox* GroupBox5;
  QCheckBox* CBandCheckBox;
  QCheckBox* KuBandCheckBox;
  QLabel* VisEastLabel;
  TSpinEdit* VisEastSpinEdit;
  QComboBox* VisEastComboBox;
  QLabel* VisWestLabel;
  TSpinEdit* VisWestSpinEdit;
  QComboBox* VisWestComboBox;
  QLabel* UpdateIntLabel;
  TSpinEdit* UpdateIntSpinEdit;
  QLabel* HoursLabel;
  QLabel* HostLabel;
  QLineEdit* HostEdit;
  QLabel* UserLabel;
  QLineEdit* UserEdit;
  QLabel* PasswordLabel;
  QLineEdit* PasswordEdit;
  QLabel* SatXmlPathLabel;
  QLineEdit* SatXmlPathEdit;
  QCheckBox* ImportFeedsCheckBox;
  QLabel* FreqMarginLabel;
  TSpinEdit* FreqMarginSpinEdit;
  QLabel* MHzLabel;
  QLabel* SRMarginLabel;
  TSpinEdit* SRMarginSpinEdit;
  QLabel* KSymLabel;
  QPushButton* OKButton;
  QPushButton* CancelButton;

protected:
  void showEvent(QShowEvent* Event) override;
  // Enter and Esc press neither button.
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void BuildMiscPage();
  void BuildNetworkPage();
  void BuildFeedsPage();
};
extern TOptionForm* OptionForm;
