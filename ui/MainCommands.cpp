// The window's commands: save, copy and upload satellites.xml, and the options dialog.
#include "ui/Main.h"

#include <exception>
#include <memory>
#include <QAction>
#include <QByteArray>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>
#include "transfer/FTPUnit.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/OptionForm.h"
#include "ui/SaveDialog.h"

namespace {

const char* const UploadFileName = "satellites.xml";
constexpr int OutputPage = 1;
constexpr std::size_t MostRefusedLines = 10; // fewer lines than this cannot be a useful file


} // namespace

void TSatForm::BuildSaveDialog() {
  SaveDialog1 = new QFileDialog(this, QStringLiteral("Save Satellites.xml As"));
  SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog1->setFileMode(QFileDialog::AnyFile);
  // "*" rather than "*.*": here a name needs no dot to be a file.
  SaveDialog1->setNameFilters({QStringLiteral("XML files (*.xml)"), QStringLiteral("All files (*)")});
  SaveDialog1->selectNameFilter(SaveDialog1->nameFilters().constFirst());
  SaveDialog1->setDefaultSuffix(QString()); // a name typed without extension is used as typed
  SaveDialog1->setFilter(SaveDialog1->filter() | QDir::Hidden);
  // The toolkit's own dialog honours the hidden-files choice on every desktop.
  SaveDialog1->setOption(QFileDialog::DontUseNativeDialog, true);
  SaveDialog1->setSizeGripEnabled(true);
}

void TSatForm::ConnectCommands() {
  const auto Wire = [this](QAction* Button, QAction* Item, void (TSatForm::*Handler)(QObject*), bool NeedsSettings) {
    for (QAction* Action : {Button, Item}) {
      connect(Action, &QAction::triggered, this, [this, Action, Handler] { RunGuarded([&] { (this->*Handler)(Action); }); });
      Action->setEnabled(!NeedsSettings || Created());
    }
  };
  Wire(FileSaveButton, MenuSaveAs, &TSatForm::MenuSaveAsClick, true);
  Wire(OptionsButton, MenuOptions, &TSatForm::MenuOptionsClick, true);
  Wire(FTPButton, MenuFTP, &TSatForm::MenuFTPClick, true);
  Wire(ClipBoardButton, MenuCopyClip, &TSatForm::MenuCopyClipClick, false);
}

void TSatForm::MenuSaveAsClick(QObject* /*Sender*/) {
  // Made at the first use: most runs never save, and the dialog is costly to build.
  if (!SaveDialog1)
    BuildSaveDialog();
  const std::optional<std::string> FileName = SaveDialogExecute(*SaveDialog1, Option->AppDir + "Satellites.xml");
  if (!FileName)
    return;
  SaveLinesToFile(*FileName, SplitAllLines(XmlText()));
}

void TSatForm::MenuCopyClipClick(QObject* /*Sender*/) {
  SatXMLRichEdit->selectAll();
  SatXMLRichEdit->copy();
}

void TSatForm::MenuFTPClick(QObject* /*Sender*/) {
  if (MessageDlg(UploadConfirmation(), TMsgDlgType::mtConfirmation, {mrOk, mrCancel}) != mrOk)
    return;
  FTPButton->setEnabled(false);
  WorkList.clear();
  try {
    if (PageControl1->currentIndex() != OutputPage) {
      SetActivePage(OutputPage);
      GenerateSatXML(WorkList);
      ShowGeneratedText();
    }
    // A satellite that could not be loaded has no transponders in the text: sending it would
    // empty that satellite on the receiver.
    if (const int64_t Failed = FailedLoadsBehindText(); Failed > 0) {
      MessageDlg(IntToStr(Failed) + " of the ticked satellites could not be loaded, so satellites.xml was not "
                 "uploaded.\r\nThe file on your Dreambox was left unchanged.",
                 TMsgDlgType::mtError, {mrAbort});
      RefuseUpload();
      return;
    }
    const TStringList Lines = SplitAllLines(XmlText());
    if (Lines.size() <= MostRefusedLines) {
      RefuseUpload();
      return;
    }
    StartUpload(JoinLinesCRLF(Lines));
  } catch (...) {
    MessageDlg("Unknown FTP or Conversion Error", TMsgDlgType::mtError, {mrAbort});
    FTPButton->setEnabled(true);
  }
}

std::string TSatForm::UploadConfirmation() const {
  std::string Text = "This wil replace the satellites.xml \r\nfile on your Dreambox, continue?";
  // From another page the upload generates anew, so the text shown is not what would be sent.
  if (PageControl1->currentIndex() != OutputPage)
    return Text;
  // An edit lifts the refusal but fills none of the satellites that failed: they are still empty.
  if (const int64_t Failed = FailedLoadsBehindEditedText(); Failed > 0)
    Text += "\r\n" + IntToStr(Failed) + " of the ticked satellites could not be loaded.";
  return Text;
}

void TSatForm::RefuseUpload() {
  SetCaption("Error generating satellites.xml");
  FTPButton->setEnabled(true);
}

void TSatForm::ShowGeneratedText() {
  SetXmlText(JoinLinesCRLF(WorkList));
  FFailedXmlText = FFailedLoads > 0 ? XmlText() : std::string();
}

int64_t TSatForm::FailedLoadsBehindText() const {
  // Once the user has edited the text it is theirs to send.
  return FFailedLoads > 0 && XmlText() == FFailedXmlText ? FFailedLoads : 0;
}

int64_t TSatForm::FailedLoadsBehindEditedText() const {
  return FFailedLoads > 0 && XmlText() != FFailedXmlText ? FFailedLoads : 0;
}

void TSatForm::StartUpload(const std::string& Data) {
  auto Thread = std::make_unique<TFTPThread>(true);
  // Copies: settings changed while the upload runs do not reach it.
  Thread->Host = Option->HostName;
  Thread->UserName = Option->UserName;
  Thread->Password = Option->Password;
  Thread->FreeOnTerminate = true;
  const QPointer<TSatForm> Window(this);
  Thread->OnTerminate = [Window](TThread* Sender) {
    if (Window)
      Window->FTPThreadTerminate(Sender);
  };
  Thread->Stream = QByteArray(Data.data(), static_cast<qsizetype>(Data.size()));
  Thread->FileName = UploadFileName;
  Thread->Directory = Option->SatXmlPath;
  Thread->Mode = 0;
  Thread->Port = FTPPort;
  Thread->Resume();
  Thread.release(); // it frees itself after FTPThreadTerminate
  ++FRunningUploads;
}

void TSatForm::FTPThreadTerminate(TThread* Sender) {
  const auto* Thread = qobject_cast<const TFTPThread*>(Sender);
  if (!Thread)
    return;
  // The upload has ended even when its report below fails: a close that waits for it goes on.
  struct TUploadEnded {
    TSatForm* Window;
    ~TUploadEnded() {
      Window->FTPButton->setEnabled(true);
      --Window->FRunningUploads;
      if (Window->FRunningUploads == 0 && Window->FCloseWhenUploadsEnd)
        QTimer::singleShot(0, Window, &QWidget::close);
    }
  } Ended{this};
  if (!Thread->Success) {
    MessageDlg(Thread->ErrorMsg, TMsgDlgType::mtError, {mrAbort});
    SetCaption("Error transferring " + Thread->FileName + "; " + Thread->ErrorMsg);
  } else {
    SetCaption(Thread->FileName + " uploaded successfully");
  }
}

void TSatForm::closeEvent(QCloseEvent* Event) {
  if (FRunningUploads > 0) {
    FCloseWhenUploadsEnd = true;
    setEnabled(false);
    SetCaption("Waiting for the upload to end before closing");
    Event->ignore();
    return;
  }
  QMainWindow::closeEvent(Event);
}

void TSatForm::MenuOptionsClick(QObject* /*Sender*/) {
  StoreSelSats(); // the refill below keeps the ticks on screen, whatever the dialog's outcome
  if (OptionForm->ShowModal() != mrOk)
    return;
  if (Option->ImportFeeds)
    WebFetcher->LoadFeeds();
  FillSatList();
  ClearViews();
}
