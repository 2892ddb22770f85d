// The window's commands: Save As, Copy to clipboard, FTP to Dreambox with its outcome, and the
// options dialog as the window opens it.
#include <algorithm>
#include <csignal>
#include <fstream>
#include <map>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QTreeWidget>
#include "platform/StringList.h"
#include "tests/support/FtpFixture.h"
#include "tests/ui/MainWindowFixture.h"
#include "platform/Latin1.h"
#include "ui/OptionForm.h"
#include "ui/SaveDialog.h"

namespace {

// Drives the main window's commands through its buttons and menu items and checks the files,
// clipboard, captions and message boxes that result. Hooks stand in for the message boxes and the
// file dialog: the fixture records each box with the caption at that moment and returns a preset
// answer. Upload tests send to a local FTP server, then wait for the outcome to appear in the
// recorded captions and compare the received file byte by byte. Page 0 is the list of satellites
// and page 1 the output text; turning from 0 to 1 generates that text, which decides much of what
// an upload does. The options tests act on the open dialog from a timer, since the command returns
// only once it is closed.
const std::string Confirmation = "This wil replace the satellites.xml \r\nfile on your Dreambox, continue?";
// The text of the list item. The generated XML names the same satellite without the dash and the
// band.
const std::string Astra192 = "19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)";

std::string Lines(int Count) {
  std::string Text;
  for (int n = 1; n <= Count; ++n)
    Text += "line " + std::to_string(n) + "\n";
  return Text;
}

// Types Text as key presses (Latin-1 letters included, which QTest's own typing does not take).
void Type(QWidget* Target, const QString& Text) {
  for (QChar Ch : Text) {
    // The key code is that of the capital letter, while the event text keeps the letter as typed:
    // "x" goes out as Key_X with the text "x".
    const auto Key = static_cast<Qt::Key>(Ch.toUpper().unicode());
    QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier, QString(Ch));
    QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier, QString(Ch));
    QApplication::sendEvent(Target, &Press);
    QApplication::sendEvent(Target, &Release);
  }
}

class MainCommandsTest : public MainWindowTest {
protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The window reaches the options dialog through this global, so it must exist before a test
    // triggers the command.
    OptionForm = new TOptionForm;
    // Every box is recorded with the caption at that moment; the confirmation takes ConfirmAnswer.
    SetMessageDlgHook([this](const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons) {
      Messages.push_back({Msg, DlgType, Buttons});
      // A box can come up while the form is still being made, when Form is null; the caption is
      // then recorded as empty.
      CaptionsAtBox.push_back(Form ? Form->Caption() : std::string());
      // Only confirmations take the test's answer. Other boxes return their first button, or mrOk
      // if they have none.
      if (DlgType == TMsgDlgType::mtConfirmation)
        return int(ConfirmAnswer);
      return Buttons.empty() ? int(mrOk) : int(Buttons.front());
    });
  }
  void TearDown() override {
    // The hook captures this fixture, so it must not outlive the test.
    SetSaveDialogHook(nullptr);
    // The base class cleans up while OptionForm still exists; the dialog goes last.
    MainWindowTest::TearDown();
    delete OptionForm;
    OptionForm = nullptr;
  }

  TSatForm& MakeRecordedForm() {
    MakeForm();
    // Keeps every caption in order, so one that is soon replaced by another can still be found
    // later.
    QObject::connect(Form.get(), &QWidget::windowTitleChanged, Form.get(),
                     [this](const QString& Title) { Captions.push_back(FromQString(Title)); });
    return *Form;
  }

  // The file that Save As writes, with the offered name recorded.
  void AnswerSaveDialog(std::optional<std::string> Chosen) {
    SetSaveDialogHook([this, Chosen](const std::string& Offered) {
      // Names add up over repeated calls of this method. A Chosen without a value stands for a
      // cancelled dialog.
      OfferedNames.push_back(Offered);
      return Chosen;
    });
  }

  std::string FilePath(const char* Name) const { return Dir.filePath(QString::fromLatin1(Name)).toStdString(); }

  // Runs the options dialog through the window; InDialog acts on the open dialog and ends it.
  void RunOptions(QAction* Command, const std::function<void()>& InDialog) {
    bool TimedOut = false;
    // Must be queued before the trigger, which blocks in the dialog's own event loop; that loop
    // then runs InDialog.
    QTimer::singleShot(0, OptionForm, InDialog);
    QTimer Guard;
    Guard.setSingleShot(true);
    QObject::connect(&Guard, &QTimer::timeout, OptionForm, [&] {
      // If InDialog leaves the dialog open, this cancels it after five seconds, so the test fails
      // instead of hanging.
      TimedOut = true;
      OptionForm->done(mrCancel);
    });
    Guard.start(5000);
    Command->trigger();
    EXPECT_FALSE(TimedOut) << "the options dialog did not close";
  }

  TModalResult ConfirmAnswer = mrOk;
  // Runs parallel to Messages: entry i is the window's caption when box i came up.
  std::vector<std::string> CaptionsAtBox;
  std::vector<std::string> Captions;
  std::vector<std::string> OfferedNames;
};

TEST_F(MainCommandsTest, CommandsAreEnabled) {
  MakeForm();
  // Each command has a button and a menu item, and both must agree.
  for (QAction* Command : {Form->FileSaveButton, Form->MenuSaveAs, Form->OptionsButton, Form->MenuOptions,
                           Form->FTPButton, Form->MenuFTP, Form->ClipBoardButton, Form->MenuCopyClip})
    EXPECT_TRUE(Command->isEnabled()) << FromQString(Command->text());
}

TEST_F(MainCommandsTest, OnlyCopyIsEnabledWithoutSettingsOrFetcher) {
  // A feed-list cache that cannot be read makes the fetcher fail at start-up.
  WriteSettings({{"ImportFeeds", "1"}});
  MakeUnreadableCacheFile("dlall.php");
  MakeForm();
  // The form exists but its start-up did not complete. Copying needs only the text area, so it
  // stays available.
  ASSERT_FALSE(Form->Created());
  for (QAction* Command : {Form->FileSaveButton, Form->MenuSaveAs, Form->OptionsButton, Form->MenuOptions,
                           Form->FTPButton, Form->MenuFTP})
    EXPECT_FALSE(Command->isEnabled()) << FromQString(Command->text());
  EXPECT_TRUE(Form->ClipBoardButton->isEnabled());
  EXPECT_TRUE(Form->MenuCopyClip->isEnabled());
}

TEST_F(MainCommandsTest, SaveDialogIsMadeAtTheFirstSaveAsAndSetUp) {
  MakeForm();
  EXPECT_EQ(Form->SaveDialog1, nullptr);
  // Answers as if cancelled: the dialog object gets made and set up, but no file is written.
  AnswerSaveDialog(std::nullopt);
  Form->FileSaveButton->trigger();
  QFileDialog* Dialog = Form->SaveDialog1;
  ASSERT_NE(Dialog, nullptr);
  Form->MenuSaveAs->trigger();
  EXPECT_EQ(Form->SaveDialog1, Dialog); // made once
  EXPECT_EQ(Dialog->parentWidget(), Form.get());
  EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Save Satellites.xml As"));
  EXPECT_EQ(Dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(Dialog->nameFilters(), QStringList({QStringLiteral("XML files (*.xml)"), QStringLiteral("All files (*)")}));
  EXPECT_EQ(Dialog->selectedNameFilter(), QStringLiteral("XML files (*.xml)"));
  EXPECT_FALSE(Dialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_TRUE(Dialog->filter() & QDir::Hidden);
  // No suffix is added to a typed name, which the save test relies on when it writes to
  // "satellites".
  EXPECT_TRUE(Dialog->defaultSuffix().isEmpty());
  EXPECT_TRUE(Dialog->isSizeGripEnabled());
}

TEST_F(MainCommandsTest, SaveAsWritesTheTextAsShown) {
  struct TCase {
    const char* Label;
    std::optional<std::string> Text; // none: the text area as at start
    const char* Typed;                // typed at the end of the text
    const char* Name;
    std::string Bytes;
  };
  // Order counts: the first case has no text of its own and needs the text area as it was at
  // start. Each file gets CR LF line ends and a final one even if the text lacks it. The NUL case
  // gives explicit lengths, as a plain literal would stop at the NUL: 14 characters with two line
  // ends become 16 bytes.
  const TCase Cases[] = {
      {"initial content", std::nullopt, "", "a.xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n"},
      {"latin-1 and typed line", std::string("<sat name=\"B\xF6rk\">\n\t</sat>\n"), "typed \xE9", "b.xml",
       "<sat name=\"B\xF6rk\">\r\n\t</sat>\r\ntyped \xE9\r\n"},
      {"no final line end", std::string("one\ntwo"), "", "c.xml", "one\r\ntwo\r\n"},
      {"empty lines kept", std::string("one\n\n\nfour\n\n"), "", "d.xml", "one\r\n\r\n\r\nfour\r\n\r\n"},
      {"name without extension", std::string("x\n"), "", "satellites", "x\r\n"},
      {"a NUL byte ends nothing", std::string("one\0two\nthree\n", 14), "", "e.xml",
       std::string("one\0two\r\nthree\r\n", 16)},
  };
  MakeForm();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    if (C.Text)
      Form->SetXmlText(*C.Text);
    // Setting the text need not leave the cursor at the end, and typed keys go in at the cursor.
    Form->SatXMLRichEdit->moveCursor(QTextCursor::End);
    Type(Form->SatXMLRichEdit, QString::fromLatin1(C.Typed));
    AnswerSaveDialog(FilePath(C.Name));
    Form->FileSaveButton->trigger();
    EXPECT_EQ(ReadFileText(FilePath(C.Name)), C.Bytes);
  }
  // The name without extension must not have produced a second file with one.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(FilePath("satellites.xml"))));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(MainCommandsTest, SaveAsOffersTheProgramFolderEveryTime) {
  MakeForm();
  // The first save goes to another name, so a dialog that remembered the last choice would offer
  // that one the second time.
  AnswerSaveDialog(FilePath("elsewhere.xml"));
  Form->MenuSaveAs->trigger();
  AnswerSaveDialog(std::nullopt);
  Form->MenuSaveAs->trigger();
  const std::string Expected = Option->AppDir + "Satellites.xml";
  EXPECT_EQ(OfferedNames, std::vector<std::string>({Expected, Expected}));
  EXPECT_EQ(Expected, Dir.path().toStdString() + "/Satellites.xml");
  // Cancelled: nothing written beyond the first save.
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Expected)));
}

TEST_F(MainCommandsTest, FailedSaveLeavesTheOldFileAndShowsTheError) {
  MakeForm();
  const std::string Target = FilePath("kept.xml");
  const std::string Old = "old contents\r\n";
  { std::ofstream(Target, std::ios::binary) << Old; }
  // Comes to 1692 characters, far beyond the 64 bytes allowed below, so the write starts and then
  // fails.
  const std::string Shown = Lines(200);
  Form->SetXmlText(Shown);
  AnswerSaveDialog(Target);

  // A file size limit makes the write of the new file fail part way, for every user.
  rlimit Saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Saved), 0);
  // By default this signal ends the process. Ignored, it lets the write return an error that the
  // program can report.
  const auto OldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  Small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  Form->FileSaveButton->trigger();
  // Restored before any check, since the limit holds for every file the test process writes.
  setrlimit(RLIMIT_FSIZE, &Saved);
  std::signal(SIGXFSZ, OldHandler);

  EXPECT_EQ(ReadFileText(Target), Old);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_NE(Messages[0].Msg.find(Target), std::string::npos) << Messages[0].Msg;
  // The user's text must survive, so that saving can be tried again.
  EXPECT_EQ(Form->XmlText(), Shown);
  // The pattern also matches longer names, so a partly written file left beside the target would
  // make the count 2.
  EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral("kept.xml*")}, QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(MainCommandsTest, CopyPutsTheWholeTextOnTheClipboard) {
  MakeForm();
  // The empty entry stands for the text area as at start. It must come first, as the others
  // replace that text.
  for (const std::string& Text : {std::string(), std::string("a\n\tb \xF6\n"), Lines(30)}) {
    if (!Text.empty())
      Form->SetXmlText(Text);
    // Emptied so that the text of the round before can't pass for a new copy.
    QApplication::clipboard()->clear();
    Form->ClipBoardButton->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), Form->SatXMLRichEdit->toPlainText());
    // Compares lengths, not texts: Qt returns line breaks in a selection as paragraph separators,
    // one character each, where the plain text has newlines.
    EXPECT_EQ(Form->SatXMLRichEdit->textCursor().selectedText().size(),
              Form->SatXMLRichEdit->toPlainText().size()); // the selection stays
  }
}

class UploadTest : public MainCommandsTest {
protected:
  void SetUp() override {
    MainCommandsTest::SetUp();
    ASSERT_TRUE(Ftp.Running()) << Ftp.StartError();
    // Makes the directory that SatXmlPath names, as the server sees it under its home.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(Ftp.Home() + "/var/etc")));
  }

  // The settings point at the local server; Changes replace single ones.
  TSatForm& MakeUploadForm(const std::map<std::string, std::string>& Changes = {}) {
    std::map<std::string, std::string> Settings = {
        {"HostName", "127.0.0.1"}, {"UserName", "user"}, {"Password", "secret"}, {"SatXmlPath", "/var/etc"}};
    for (const auto& [Key, Value] : Changes)
      Settings[Key] = Value;
    // Written before the form is made, so that the form starts with them.
    WriteSettings({Settings.begin(), Settings.end()});
    MakeRecordedForm();
    // The local server has its own port, which is set on the form and not through the settings.
    Form->FTPPort = Ftp.Port();
    return *Form;
  }

  // The file as it lies on the server, byte for byte with its CR LF line ends.
  std::string Uploaded() const { return ReadFileText(Ftp.Home() + "/var/etc/satellites.xml"); }
  bool UploadedExists() const { return QFileInfo::exists(QString::fromStdString(Ftp.Home() + "/var/etc/satellites.xml")); }

  bool WaitForCaption(const std::string& Caption) {
    // Searches all captions recorded so far, not just the present one. A test that expects the
    // same caption twice must clear Captions in between, or the second wait ends at once on the
    // old entry. Waiting also processes events, which the upload needs to report back.
    return QTest::qWaitFor([&] { return std::find(Captions.begin(), Captions.end(), Caption) != Captions.end(); },
                           20000);
  }

  TPyFtpServer Ftp;
};

TEST_F(UploadTest, UploadFromTheOutputPageSendsTheTextShown) {
  MakeUploadForm();
  { std::ofstream(Ftp.Home() + "/var/etc/satellites.xml", std::ios::binary) << Lines(500); }
  Form->SetActivePage(1);
  // Eleven lines and two more, so the text is over the ten that an upload refuses.
  Form->SetXmlText(Lines(11) + "B\xF6rk\n");
  Form->SatXMLRichEdit->moveCursor(QTextCursor::End);
  Type(Form->SatXMLRichEdit, QStringLiteral("typed"));

  Form->MenuFTP->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Msg, Confirmation);
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Messages[0].Buttons, std::vector<TModalResult>({mrOk, mrCancel}));
  // Checked before any events run, so the upload is still under way. Only the button is disabled;
  // the menu item can start another upload.
  EXPECT_FALSE(Form->FTPButton->isEnabled());
  EXPECT_TRUE(Form->MenuFTP->isEnabled());

  ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
  EXPECT_TRUE(Form->FTPButton->isEnabled());
  // The text on screen keeps its missing final line end, while the file below gets one.
  EXPECT_EQ(Form->XmlText(), Lines(11) + "B\xF6rk\ntyped");
  // The old file had 500 lines, so an upload that wrote over its start without cutting it would
  // leave a tail behind.
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Lines(11))) + "B\xF6rk\r\ntyped\r\n");
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(UploadTest, UploadFromTheSatsPageSwitchesThePageAndGeneratesFirst) {
  MakeUploadForm({{"SelSats", "192,"}});
  // Gives the ticked satellite real channel data, so that the generated text is long enough to be
  // sent.
  WriteCacheText(192, ReadFileText(QUILLORN_REALDATA_DIR "/satcodx103_silva_schneider_excerpt.sdx"));
  ASSERT_EQ(Form->PageControl1->currentIndex(), 0);

  Form->FTPButton->trigger();
  // Holds as soon as the trigger returns: the page change and the generation are done before the
  // transfer starts.
  EXPECT_EQ(Form->PageControl1->currentIndex(), 1);
  const std::string Text = Form->XmlText();
  EXPECT_NE(Text.find("<sat name=\"19.2 E Astra 1C,1E,1F,1G,1H,2C\""), std::string::npos) << Text;
  EXPECT_GT(SplitLines(Text).size(), 10u);

  ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Text)));
  // The upload must not alter the text it sent.
  EXPECT_EQ(Form->XmlText(), Text);
}

TEST_F(UploadTest, TenLinesOrFewerAreRefused) {
  // LinesShownAfter tells whether the upload generated: from page 0 with nothing ticked it makes a
  // text of five lines, and from page 1 the given text stays as it is.
  struct TCase { const char* Label; int Page; std::optional<std::string> Text; int LinesShownAfter; };
  // Ten lines are the last count refused. Cutting the final line end from ten lines still leaves
  // ten, so the count goes by lines and not by line ends.
  const TCase Cases[] = {
      {"nothing ticked, from the Sats page", 0, std::nullopt, 5},
      {"ten lines", 1, Lines(10), 10},
      {"ten lines without final line end", 1, Lines(10).substr(0, Lines(10).size() - 1), 10},
      {"one line", 1, std::string("x"), 1},
  };
  MakeUploadForm();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Form->SetActivePage(C.Page);
    if (C.Text)
      Form->SetXmlText(*C.Text);
    // Replaces the error caption of the case before, which would otherwise make the next check
    // pass by itself.
    Form->SetCaption("before");
    Form->MenuFTP->trigger();
    EXPECT_EQ(Form->Caption(), "Error generating satellites.xml");
    EXPECT_TRUE(Form->FTPButton->isEnabled());
    EXPECT_EQ(Form->PageControl1->currentIndex(), 1);
    EXPECT_EQ(static_cast<int>(SplitLines(Form->XmlText()).size()), C.LinesShownAfter);
  }
  // Gives an upload started by mistake time to arrive before the check that there is none.
  QTest::qWait(200);
  EXPECT_FALSE(UploadedExists());
  // One confirmation for each case: the question comes before the lines are counted, and the
  // refusal shows only in the caption.
  EXPECT_EQ(Messages.size(), std::size(Cases)); // the confirmations only
}

// Three ticked satellites without cache files: the loopback server answers 404 for each, so
// the generation writes them without transponders (11 lines).
const std::map<std::string, std::string> ThreeTicked = {{"SelSats", "130,192,235,"}};
const std::string NotLoaded = "3 of the ticked satellites could not be loaded, so satellites.xml was not "
                              "uploaded.\r\nThe file on your Dreambox was left unchanged.";

TEST_F(UploadTest, GenerationWithFailedLoadsIsNotSentAndTheReceiverKeepsItsFile) {
  // The cases build on each other: the second changes nothing and needs the refused text that the
  // first left on the output page.
  const struct {
    const char* Label;
    std::function<void(TSatForm&)> Prepare; // brings the window to where the user starts the upload
    const char* CaptionAtBox;               // the box comes before the caption
  } Cases[] = {
      {"generated by the upload itself", [](TSatForm& F) { F.SetActivePage(0); },
       "; 3 Satellites could not be loaded"},
      {"shown on the output page since the refused upload", [](TSatForm&) {}, "Error generating satellites.xml"},
      {"generated by turning to the output page",
       [](TSatForm& F) {
         F.SetActivePage(0);
         F.PageControl1->setCurrentIndex(1); // as the user turns it: the page change generates
       },
       "; 3 Satellites could not be loaded"},
  };
  MakeUploadForm(ThreeTicked);
  const std::string Old = "<?xml?>\r\n" + JoinLinesCRLF(SplitLines(Lines(40)));
  { std::ofstream(Ftp.Home() + "/var/etc/satellites.xml", std::ios::binary) << Old; }
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Label);
    // Emptied together, so that the same index in both lists still means the same box.
    Messages.clear();
    CaptionsAtBox.clear();
    C.Prepare(*Form);
    Form->FTPButton->trigger();
    // First the confirmation, then the refusal.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Msg, NotLoaded);
    EXPECT_EQ(Messages[1].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Messages[1].Buttons, std::vector<TModalResult>({mrAbort}));
    // The refusal box still sees the caption from before: the summary of the generation, or in the
    // second case the error left by the first upload. The error caption is set after the box.
    EXPECT_NE(CaptionsAtBox[1].find(C.CaptionAtBox), std::string::npos) << CaptionsAtBox[1];
    EXPECT_EQ(Form->Caption(), "Error generating satellites.xml");
    EXPECT_TRUE(Form->FTPButton->isEnabled());
    EXPECT_EQ(Form->PageControl1->currentIndex(), 1);
    // Eleven lines would pass the line count, so it is the failed loads that stop this upload.
    EXPECT_EQ(SplitLines(Form->XmlText()).size(), 11u);
  }
  QTest::qWait(300);
  EXPECT_EQ(Uploaded(), Old);
}

TEST_F(UploadTest, AfterFailedLoadsAnEditedTextOrAGoodGenerationIsSent) {
  MakeUploadForm(ThreeTicked);
  { std::ofstream(Ftp.Home() + "/var/etc/satellites.xml", std::ios::binary) << Lines(40); }
  Form->PageControl1->setCurrentIndex(1);
  ASSERT_NE(Form->Caption().find("; 3 Satellites could not be loaded"), std::string::npos) << Form->Caption();
  Form->SatXMLRichEdit->moveCursor(QTextCursor::End);
  // A single typed character is enough: the same text unedited would be refused for its three
  // failed loads.
  Type(Form->SatXMLRichEdit, QStringLiteral("x")); // the user's own text now
  const std::string Edited = Form->XmlText();
  Form->MenuFTP->trigger();
  ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Edited)));

  // With every satellite loaded the upload replaces the receiver's file again.
  for (int32_t ID : {130, 192, 235})
    WriteCacheFile(ID, {TSdxChannel{}});
  // The first upload left the success caption in the list, and the second wait would end on it at
  // once.
  Captions.clear();
  // Back to the satellite page, so that the upload generates again instead of sending the edited
  // text.
  Form->SetActivePage(0);
  Form->FTPButton->trigger();
  const std::string Generated = Form->XmlText();
  EXPECT_NE(Generated, Edited);
  // The eleven lines of a generation without transponders, and one more for each of the three
  // satellites now loaded.
  EXPECT_EQ(std::count(Generated.begin(), Generated.end(), '\n'), 14);
  ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Generated)));
  EXPECT_EQ(Messages.size(), 2u); // the two confirmations only
}

TEST_F(UploadTest, ConfirmationOfAnEditedTextCountsTheFailedLoadsBehindIt) {
  // The count is added to the question only if the edited text itself is to be sent.
  const std::string OneFailed = Confirmation + "\r\n1 of the ticked satellites could not be loaded.";
  const std::string TwoFailed = Confirmation + "\r\n2 of the ticked satellites could not be loaded.";
  const std::string TwoRefused = "2 of the ticked satellites could not be loaded, so satellites.xml was not "
                                 "uploaded.\r\nThe file on your Dreambox was left unchanged.";
  // Failed is the number of ticked satellites left out of Loaded. Confirm is the full text of the
  // first box, and Refusal that of a second box, if one is expected.
  struct TCase {
    const char* Label;
    std::vector<int32_t> Loaded; // of the three ticked; the others answer 404
    int Failed;
    bool Edit;            // one character typed after the generation
    int PageAtUpload;     // the page the user turns to before the upload
    TModalResult Answer;
    std::string Confirm;
    bool Sent;
    std::string Refusal;  // empty: none shown
  };
  // Edited text over failed loads is the user's choice: the question names the count and the
  // answer decides. Unedited text with failed loads gets the plain question and is then refused,
  // even after OK. Starting from page 0 counts as unedited, since the upload generates there
  // first.
  const TCase Cases[] = {
      {"one failed, edited, OK", {130, 192}, 1, true, 1, mrOk, OneFailed, true, ""},
      {"one failed, edited, Cancel", {130, 192}, 1, true, 1, mrCancel, OneFailed, false, ""},
      {"two failed, edited, OK", {130}, 2, true, 1, mrOk, TwoFailed, true, ""},
      {"two failed, edited, Cancel", {130}, 2, true, 1, mrCancel, TwoFailed, false, ""},
      {"two failed, unedited", {130}, 2, false, 1, mrOk, Confirmation, false, TwoRefused},
      // The upload generates anew from there: the edited text is not what it would send.
      {"two failed, edited, from the Sats page", {130}, 2, true, 0, mrOk, Confirmation, false, TwoRefused},
      {"none failed, edited", {130, 192, 235}, 0, true, 1, mrOk, Confirmation, true, ""},
      {"none failed, unedited", {130, 192, 235}, 0, false, 1, mrOk, Confirmation, true, ""},
  };
  MakeUploadForm(ThreeTicked);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    for (int32_t ID : {130, 192, 235}) {
      // Sets up the cache anew for each case, and removes files that an earlier case wrote. Names
      // are padded to four digits, so 130 becomes 0130.sdx.
      if (std::find(C.Loaded.begin(), C.Loaded.end(), ID) != C.Loaded.end())
        WriteCacheFile(ID, {TSdxChannel{}});
      else
        QFile::remove(Dir.filePath(QStringLiteral("SatcoDX/%1.sdx").arg(ID, 4, 10, QLatin1Char('0'))));
    }
    // Ends with the label, so the server's file differs from case to case and one left from
    // another case is noticed.
    const std::string Before = "<?xml?>\r\n" + JoinLinesCRLF(SplitLines(Lines(40))) + C.Label + "\r\n";
    { std::ofstream(Ftp.Home() + "/var/etc/satellites.xml", std::ios::binary | std::ios::trunc) << Before; }
    // Only a change of page generates, and the case before ended on page 1, so the test goes to
    // page 0 first.
    Form->SetActivePage(0);
    Form->PageControl1->setCurrentIndex(1); // the page change generates
    const std::string Summary = Form->Caption();
    if (C.Failed > 0)
      ASSERT_TRUE(Summary.ends_with("; " + std::to_string(C.Failed) + " Satellites could not be loaded")) << Summary;
    else
      ASSERT_EQ(Summary.find("could not be loaded"), std::string::npos) << Summary;
    // Typed after the generation, which would otherwise replace it.
    if (C.Edit) {
      Form->SatXMLRichEdit->moveCursor(QTextCursor::End);
      Type(Form->SatXMLRichEdit, QStringLiteral("x"));
    }
    // For 1 this changes nothing. For 0 it leaves the edited text, and the upload will replace it
    // by a new generation.
    Form->PageControl1->setCurrentIndex(C.PageAtUpload);
    const std::string Shown = Form->XmlText();
    const std::string CaptionBefore = Form->Caption();
    Messages.clear();
    Captions.clear();
    // Set just before the upload, as only the confirmation box reads it.
    ConfirmAnswer = C.Answer;

    Form->FTPButton->trigger();
    ASSERT_GE(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Msg, C.Confirm);
    EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Messages[0].Buttons, std::vector<TModalResult>({mrOk, mrCancel}));
    if (C.Sent) {
      ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
      // What arrives is the text seen before the upload, so nothing was generated in between.
      EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Shown)));
      EXPECT_EQ(Messages.size(), 1u);
      continue;
    }
    // Cancelled: no second box, and caption and text are as they were before the question.
    if (C.Refusal.empty()) {
      EXPECT_EQ(Messages.size(), 1u);
      EXPECT_EQ(Form->Caption(), CaptionBefore);
      EXPECT_EQ(Form->XmlText(), Shown);
    } else {
      ASSERT_EQ(Messages.size(), 2u);
      EXPECT_EQ(Messages[1].Msg, C.Refusal);
      EXPECT_EQ(Form->Caption(), "Error generating satellites.xml");
    }
    EXPECT_EQ(Form->PageControl1->currentIndex(), 1);
    EXPECT_TRUE(Form->FTPButton->isEnabled());
    // Time for an unwanted transfer to reach the server before its file is compared.
    QTest::qWait(200);
    EXPECT_EQ(Uploaded(), Before);
  }
}

// A generation cut short by an unreadable cache file leaves the text "Generating ...", which no
// generation with failed loads left: its confirmation names no count of an earlier one.
TEST_F(UploadTest, AGenerationCutShortLeavesNoEarlierCountBehind) {
  MakeUploadForm(ThreeTicked);
  WriteCacheFile(130, {TSdxChannel{}});
  WriteCacheFile(192, {TSdxChannel{}}); // 235 answers 404
  Form->SetActivePage(0);
  Form->PageControl1->setCurrentIndex(1);
  // Makes sure there is a count of 1 that could be carried over, or the last check would prove
  // nothing.
  ASSERT_TRUE(Form->Caption().ends_with("; 1 Satellites could not be loaded")) << Form->Caption();

  Form->PageControl1->setCurrentIndex(0);
  // The two good files give way to unreadable ones. Unlike a missing file, which counts as a
  // failed load, an unreadable one breaks off the generation with an error box.
  QFile::remove(Dir.filePath(QStringLiteral("SatcoDX/0130.sdx")));
  QFile::remove(Dir.filePath(QStringLiteral("SatcoDX/0192.sdx")));
  MakeUnreadableCacheFile("0130.sdx");
  MakeUnreadableCacheFile("0192.sdx");
  Messages.clear();
  Form->PageControl1->setCurrentIndex(1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  // The text set at the beginning of the generation is still there, so no finished text replaced
  // it.
  ASSERT_EQ(Form->XmlText(), "Generating satellites.xml. This can take ages.");

  Messages.clear();
  ConfirmAnswer = mrCancel;
  Form->FTPButton->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  // The plain question without a count: the one failed load belonged to the generation before.
  EXPECT_EQ(Messages[0].Msg, Confirmation);
}

TEST_F(UploadTest, FailureShowsTheBoxAndThenTheCaption) {
  struct TCase { const char* Label; std::map<std::string, std::string> Settings; std::string Error; };
  const TCase Cases[] = {
      {"missing directory", {{"SatXmlPath", "/nowhere"}}, "Could not change to directory \r/nowhere on Dreambox"},
      {"wrong password", {{"Password", "wrong"}}, "FTP connection could not be established"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    Messages.clear();
    CaptionsAtBox.clear();
    Captions.clear();
    // Each case needs its own form, as the settings are written before the form is made;
    // DestroyForm at the end of the loop clears the way for the next.
    MakeUploadForm(C.Settings);
    Form->SetActivePage(1);
    Form->SetXmlText(Lines(20));
    Form->MenuFTP->trigger();
    const std::string Caption = "Error transferring satellites.xml; " + C.Error;
    ASSERT_TRUE(WaitForCaption(Caption));
    // Entry 0 is the confirmation and entry 1 the error.
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[1].Msg, C.Error);
    EXPECT_EQ(Messages[1].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Messages[1].Buttons, std::vector<TModalResult>({mrAbort}));
    EXPECT_NE(CaptionsAtBox[1], Caption); // the caption follows once the box is closed
    EXPECT_EQ(Form->Caption(), Caption);
    EXPECT_TRUE(Form->FTPButton->isEnabled());
    EXPECT_FALSE(UploadedExists());
    DestroyForm();
  }
}

TEST_F(UploadTest, CancelChangesNothing) {
  // A satellite is ticked, so a page change or a generation before the answer would show in the
  // text.
  MakeUploadForm({{"SelSats", "192,"}});
  ConfirmAnswer = mrCancel;
  const std::string Text = Form->XmlText();
  const std::string Caption = Form->Caption();
  Form->FTPButton->trigger();
  EXPECT_EQ(Messages.size(), 1u);
  // The question comes before the page is turned, so Cancel leaves the user on the satellite page.
  EXPECT_EQ(Form->PageControl1->currentIndex(), 0);
  EXPECT_EQ(Form->XmlText(), Text);
  EXPECT_EQ(Form->Caption(), Caption);
  EXPECT_TRUE(Form->FTPButton->isEnabled());
  QTest::qWait(200);
  EXPECT_FALSE(UploadedExists());
}

TEST_F(UploadTest, TwoUploadsReportEachTheirOwnOutcome) {
  MakeUploadForm();
  Form->SetActivePage(1);
  Form->SetXmlText(Lines(20));
  Form->MenuFTP->trigger();
  EXPECT_FALSE(Form->FTPButton->isEnabled());
  // Changed while the first upload is still running. That one must keep the path it started with,
  // or both would fail.
  Option->SatXmlPath = "/nowhere"; // reaches only the second upload
  Form->MenuFTP->trigger();

  const std::string Failure = "Could not change to directory \r/nowhere on Dreambox";
  // Both waits search the whole list of captions, so it doesn't matter which upload ends first.
  ASSERT_TRUE(WaitForCaption("satellites.xml uploaded successfully"));
  ASSERT_TRUE(WaitForCaption("Error transferring satellites.xml; " + Failure));
  ASSERT_EQ(Messages.size(), 3u);
  // Entries 0 and 1 are the two confirmations, both asked before either outcome is reported.
  EXPECT_EQ(Messages[2].Msg, Failure);
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Lines(20))));
  EXPECT_TRUE(Form->FTPButton->isEnabled());
}

TEST_F(UploadTest, ClosingWhileAnUploadRunsWaitsForIt) {
  QApplication::setQuitOnLastWindowClosed(false); // the test has no event loop to end
  MakeUploadForm();
  Form->show();
  Form->SetActivePage(1);
  // A long text, and no events are processed between the start and the close, so the upload is
  // still open when the window is asked to close.
  Form->SetXmlText(Lines(2000));
  Form->MenuFTP->trigger();
  // The close is refused but remembered: the window goes away by itself once the upload has ended.
  EXPECT_FALSE(Form->close());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->Caption(), "Waiting for the upload to end before closing");

  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 20000));
  // The outcome replaces the waiting caption even though the window is closing.
  EXPECT_EQ(Form->Caption(), "satellites.xml uploaded successfully");
  EXPECT_EQ(Uploaded(), JoinLinesCRLF(SplitLines(Lines(2000))));
}

TEST_F(UploadTest, ClosingGoesOnWhenTheFailureReportThrows) {
  QApplication::setQuitOnLastWindowClosed(false);
  MakeUploadForm({{"SatXmlPath", "/nowhere"}});
  // Replaces the fixture's hook, so nothing is recorded in this test. Confirmations get OK, and
  // only the error box throws.
  SetMessageDlgHook([](const std::string&, TMsgDlgType DlgType, const std::vector<TModalResult>&) -> int {
    if (DlgType == TMsgDlgType::mtError)
      throw std::runtime_error("the error box failed");
    return int(mrOk);
  });
  Form->show();
  Form->SetActivePage(1);
  Form->SetXmlText(Lines(20));
  Form->MenuFTP->trigger();
  EXPECT_FALSE(Form->close());

  // The pending close must go on after the exception, or the window would stay open waiting for an
  // upload that has already ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 20000));
  EXPECT_TRUE(Form->FTPButton->isEnabled());
}

TEST_F(MainCommandsTest, OptionsCancelKeepsSettingsAndViewsButRenewsSelSats) {
  // With a cached channel the satellite has a row to show, so an emptied view would be noticed.
  WriteCacheFile(192, {TSdxChannel{}});
  MakeForm();
  Tick(Astra192);
  Form->ShowSatellite(Form->SatCheckListBox->item(ItemRow(Astra192))->data(Qt::UserRole).toInt());
  ASSERT_GT(Form->TPListView->topLevelItemCount(), 0);
  const int Rows = Form->TPListView->topLevelItemCount();
  // Emptied so that the value checked below can only come from the tick on screen.
  Option->SelSats.clear();
  const int32_t East = Option->EasternVisibility;

  RunOptions(Form->OptionsButton, [] {
    // A change in the dialog that Cancel has to drop.
    OptionForm->VisEastComboBox->setCurrentIndex(1);
    OptionForm->CancelButton->click();
  });
  EXPECT_EQ(Option->SelSats, "192,");
  EXPECT_EQ(Option->EasternVisibility, East);
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), Rows);
  EXPECT_GE(ItemRow(Astra192), 0);
}

TEST_F(MainCommandsTest, OptionsOKRefillsTheListWithTheTicksOnScreenAndEmptiesTheViews) {
  WriteCacheFile(192, {TSdxChannel{}});
  MakeForm();
  const std::vector<std::string> Items = ItemTexts();
  Tick(Astra192);
  Form->ShowSatellite(Form->SatCheckListBox->item(ItemRow(Astra192))->data(Qt::UserRole).toInt());
  ASSERT_GT(Form->TPListView->topLevelItemCount(), 0);
  const int TpColumns = Form->TPListView->columnCount();
  const int ChColumns = Form->ChListView->columnCount();
  Form->SetXmlText("kept\n");
  Form->SetCaption("caption kept");
  // The saved selection is emptied, so the tick can survive the refill only if it is taken from
  // the screen first.
  Option->SelSats.clear();

  RunOptions(Form->MenuOptions, [] { OptionForm->OKButton->click(); });
  EXPECT_EQ(ItemTexts(), Items);
  EXPECT_EQ(CheckedTexts(), std::vector<std::string>({Astra192}));
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 0);
  // Only the rows are removed; the columns stay.
  EXPECT_EQ(Form->TPListView->columnCount(), TpColumns);
  EXPECT_EQ(Form->ChListView->columnCount(), ChColumns);
  EXPECT_EQ(Form->XmlText(), "kept\n");
  EXPECT_EQ(Form->Caption(), "caption kept");

  // The eastern limit turned to 170 degrees west equals the western one: two satellites remain.
  RunOptions(Form->MenuOptions, [] {
    OptionForm->VisEastComboBox->setCurrentIndex(1);
    OptionForm->OKButton->click();
  });
  // In tenths of a degree east: 170 degrees west is 360 - 170 = 190 degrees east, so 1900.
  EXPECT_EQ(Option->EasternVisibility, 1900);
  EXPECT_EQ(ItemTexts().size(), 2u);
}

TEST_F(MainCommandsTest, OptionsOKReloadsTheFeedsWhileImportIsOn) {
  // One heading with one feed row below it, so a successful load gives a FeedCount of 1.
  const std::string Feeds =
      "line 1\nline 2\nline 3\nline 4\nline 5\n"
      "Feeds on Astra (19.2&deg;E)\n"
      "       11000H  SR=27500                    FEC 3/4\n";
  Http.SetReply("/dlall.php", THttpReply{200, QByteArray::fromStdString(Feeds), {}, false});
  MakeForm();
  // Import is off at start, so nothing is loaded until the dialog turns it on.
  ASSERT_EQ(WebFetcher->FeedCount, 0);

  RunOptions(Form->MenuOptions, [] {
    OptionForm->ImportFeedsCheckBox->setChecked(true);
    OptionForm->OKButton->click();
  });
  EXPECT_EQ(WebFetcher->FeedCount, 1);
  EXPECT_EQ(Http.Requests().size(), 1u);

  WebFetcher->FeedCount = 0; // every OK loads anew, now from the cache
  RunOptions(Form->MenuOptions, [] { OptionForm->OKButton->click(); });
  EXPECT_EQ(WebFetcher->FeedCount, 1);
  // Still the one request from the first OK: the second load read the cached list.
  EXPECT_EQ(Http.Requests().size(), 1u);

  WebFetcher->FeedCount = 0; // with import off nothing is loaded
  RunOptions(Form->MenuOptions, [] {
    OptionForm->ImportFeedsCheckBox->setChecked(false);
    OptionForm->OKButton->click();
  });
  EXPECT_FALSE(Option->ImportFeeds);
  // The count stays at the 0 set above, so this OK loaded nothing, even though a cached list was
  // there.
  EXPECT_EQ(WebFetcher->FeedCount, 0);
  EXPECT_TRUE(Messages.empty());
}

} // namespace
