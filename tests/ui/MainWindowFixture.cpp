/*
 * Builds the surroundings in which the window tests run: a temporary program folder with a
 * settings file and satellite cache files, a hook that answers message boxes, and base URLs that
 * lead to the test's HTTP server. SetUp() writes default settings; a test may replace them or add
 * cache files before MakeForm() builds the window on that folder. A log then notes text and cursor
 * at each title change, and the list helpers find satellites by their shown text. DestroyForm()
 * has to come before the hook is cleared.
 */
#include "tests/ui/MainWindowFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QEvent>
#include <QListWidget>
#include "platform/Latin1.h"

namespace {
// Column counts from 1. Longer text is cut and shorter text padded with blanks, so the line keeps
// its length: column 11, width 18 fills indexes 10 to 27.
void Put(std::string& Line, std::size_t Column, std::size_t Width, const std::string& Text) {
  std::string Field = Text.substr(0, Width);
  Field.resize(Width, ' ');
  Line.replace(Column - 1, Width, Field);
}

// Pads with zeros but never cuts: 192 in width 4 gives "0192", while 12345 stays five digits.
std::string Digits(int32_t Value, int Width) {
  char Buffer[32];
  std::snprintf(Buffer, sizeof Buffer, "%0*d", Width, Value);
  return Buffer;
}
} // namespace

std::string SdxLine(const TSdxChannel& Ch) {
  // 127 is the end of the last field (116 + 12 - 1). Columns that no field covers, such as 64 to
  // 69, keep the underscore.
  std::string Line(127, '_');
  Put(Line, 1, 10, "SATCODX103");
  Put(Line, 11, 18, Ch.SatName);
  Put(Line, 29, 1, std::string(1, Ch.Type));
  Put(Line, 30, 4, Ch.Mode);
  Put(Line, 34, 9, Digits(Ch.Frequency, 9));
  Put(Line, 43, 1, std::string(1, Ch.Pol));
  Put(Line, 44, 8, Ch.Name.substr(0, 8));
  Put(Line, 52, 4, "0192");
  Put(Line, 56, 8, Ch.Coverage);
  Put(Line, 70, 5, Digits(Ch.SymbolRate, 5));
  Put(Line, 75, 1, std::string(1, Ch.FEC));
  Put(Line, 93, 5, Ch.NID);
  Put(Line, 98, 5, Ch.TID);
  // A name is split: 8 characters at column 44 and up to 12 more here, so anything after the 20th
  // is lost.
  Put(Line, 116, 12, Ch.Name.size() > 8 ? Ch.Name.substr(8) : std::string());
  return Line;
}

std::string ReadFileText(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  // A file that cannot be opened gives an empty string, not an error.
  Out << In.rdbuf();
  return Out.str();
}

void MainWindowTest::SetUp() {
  ASSERT_TRUE(Dir.isValid());
  // The password vault keeps its key under the configuration folder: keep it in the test's.
  qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toLocal8Bit());
  ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("SatcoDX")));
  SetMessageDlgHook([this](const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons) {
    Messages.push_back({Msg, DlgType, Buttons});
    return Buttons.empty() ? int(mrOk) : int(Buttons.front());
  });
  WriteSettings({});
}

void MainWindowTest::TearDown() {
  DestroyForm();
  SetMessageDlgHook(nullptr);
}

void MainWindowTest::WriteSettings(const std::vector<std::pair<std::string, std::string>>& Settings,
                                   const std::vector<std::string>& CatalogueRows) {
  std::string Text = "[Settings]\r\n";
  Text += "SatcoDXBaseURL=" + Http.Url("/_data/") + "\r\n";
  Text += "SatelliwebBaseURL=" + Http.Url("/dlall.php") + "\r\n";
  Text += "SatcoDXLimits=100000;100000;100000;100000;100000;100000;100000;100000\r\n";
  // Added after the fixed keys, so passing one of those again would put it in the section twice.
  for (const auto& [Key, Value] : Settings)
    Text += Key + "=" + Value + "\r\n";
  if (!CatalogueRows.empty()) {
    Text += "[SatcoDX]\r\n";
    for (const std::string& Row : CatalogueRows)
      Text += Row + "\r\n";
  }
  // Truncates, so each call replaces all earlier settings.
  std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << Text;
}

void MainWindowTest::WriteCacheFile(int32_t ID, const std::vector<TSdxChannel>& Channels) {
  std::string Text;
  for (const TSdxChannel& Ch : Channels)
    Text += SdxLine(Ch) + "\r\n";
  WriteCacheText(ID, Text);
}

void MainWindowTest::WriteCacheText(int32_t ID, const std::string& Text) {
  // SetUp() has made the SatcoDX folder; the stream would not create it.
  const std::string Path = Dir.path().toStdString() + "/SatcoDX/" + Digits(ID, 4) + ".sdx";
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
}

void MainWindowTest::MakeUnreadableCacheFile(const std::string& Name) {
  const std::string Path = Dir.path().toStdString() + "/SatcoDX/" + Name;
  // The link opens, but reading at address 0 fails even for root, whom file permissions would not
  // stop.
  ASSERT_EQ(::symlink("/proc/self/mem", Path.c_str()), 0) << Path;
  EXPECT_THROW(ReadFileBytes(Path), EInOutError);
}

bool BusyCursorShown() {
  const QCursor* Cursor = QApplication::overrideCursor();
  return Cursor && Cursor->shape() == Qt::WaitCursor;
}

TCaptionLog::TCaptionLog(TSatForm& Form) : FForm(Form) { Form.installEventFilter(this); }

bool TCaptionLog::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == &FForm && Event->type() == QEvent::WindowTitleChange) {
    // The three lists grow together, so one index describes one moment.
    Captions.push_back(FForm.Caption());
    XmlTexts.push_back(FForm.XmlText());
    Busy.push_back(BusyCursorShown());
  }
  // The event goes on to the window as usual.
  return false;
}

TSatForm& MainWindowTest::MakeForm() {
  Form = std::make_unique<TSatForm>(ProgramFile());
  Log = std::make_unique<TCaptionLog>(*Form);
  return *Form;
}

void MainWindowTest::DestroyForm() {
  // The log refers to the window, so it goes first.
  Log.reset();
  Form.reset();
}

std::string MainWindowTest::ProgramFile() const { return Dir.filePath(QStringLiteral("quillorn")).toStdString(); }

std::string MainWindowTest::SettingsFile() const { return ProgramFile() + ".ini"; }

std::string MainWindowTest::SatcoDXUrl(int32_t ID) const { return Http.Url("/_data/" + Digits(ID, 4) + ".sdx"); }

std::vector<std::string> MainWindowTest::ItemTexts() const {
  std::vector<std::string> Texts;
  for (int n = 0; n < Form->SatCheckListBox->count(); ++n)
    Texts.push_back(FromQString(Form->SatCheckListBox->item(n)->text()));
  return Texts;
}

std::vector<std::string> MainWindowTest::CheckedTexts() const {
  std::vector<std::string> Texts;
  for (int n = 0; n < Form->SatCheckListBox->count(); ++n)
    if (Form->SatCheckListBox->item(n)->checkState() == Qt::Checked)
      Texts.push_back(FromQString(Form->SatCheckListBox->item(n)->text()));
  return Texts;
}

int MainWindowTest::ItemRow(const std::string& Text) const {
  for (int n = 0; n < Form->SatCheckListBox->count(); ++n)
    if (FromQString(Form->SatCheckListBox->item(n)->text()) == Text)
      return n;
  return -1;
}

void MainWindowTest::Tick(const std::string& Text, bool Checked) {
  const int Row = ItemRow(Text);
  // On failure this leaves Tick() alone, before row -1 is used; the calling test runs on.
  ASSERT_GE(Row, 0) << Text;
  Form->SatCheckListBox->item(Row)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}
