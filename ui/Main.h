#pragma once
// The main window: the satellite list, the transponder and channel views, and the
// satellites.xml page with its generator.
#include <cstdint>
#include <string>
#include <QMainWindow>
#include "platform/FileUtils.h"
#include "platform/StringList.h"
#include "platform/Thread.h"
#include "settings/Options.h"
#include "websources/WebFetch.h"

class QAction;
class QCloseEvent;
class QFileDialog;
class QListWidget;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

// Index of the first catalogue entry at or past Pos (AtOrBeyond), or of the entry just before
// it; both wrap at the ends of the catalogue.
int32_t FindSatIndex(bool AtOrBeyond, double Pos);

class TSatForm : public QMainWindow {
  Q_OBJECT
public:
  // ProgramFile decides where the settings file and the cache live (beside it).
  explicit TSatForm(const std::string& ProgramFile = ProgramFilePath(), QWidget* Parent = nullptr);
  ~TSatForm() override; // runs FormDestroy

  void FormCreate();
  void FormDestroy();
  void StoreSelSats();

  void FillSatList();

  bool TpInBand(TTpRec Tp) const;
  void GenerateSatXML(TStringList& L);
  void PageControl1Change(); // the user turned the page

  void SetupColumns();
  void AddTpSubItems(TTpRec Tp, TStringList& List) const;
  void AddChSubItems(TChRec Ch, TStringList& List) const;
  void ShowSatellite(int32_t Index);
  void SatCheckListBoxClick();                                  // the user moved to another satellite
  void TPListViewSelectItem(QTreeWidgetItem* Item, bool Selected); // a row lost or gained the selection
  void ClearViews(); // removes every row of both views

  void MenuSaveAsClick(QObject* Sender);
  void MenuCopyClipClick(QObject* Sender);
  void MenuFTPClick(QObject* Sender);
  void FTPThreadTerminate(TThread* Sender); // an upload ended; Sender is its thread
  void MenuOptionsClick(QObject* Sender);

  // False when the settings object or the web fetcher could not be made at start-up; the
  // commands that need them must then stay disabled.
  bool Created() const { return FCreated; }

  // Shows page Index as code does: PageControl1Change does not run.
  void SetActivePage(int Index);

  std::string Caption() const;             // the window caption, which serves as the status line
  void SetCaption(const std::string& Text);
  std::string XmlText() const;             // the text area's text as ISO-8859-1, lines ended by LF
  void SetXmlText(const std::string& Text);

  QMenuBar* MainMenu1 = nullptr;
  QMenu* MenuFile = nullptr;
  QAction* MenuSaveAs = nullptr;
  QAction* MenuOptions = nullptr;
  QAction* MenuFTP = nullptr;
  QAction* MenuCopyClip = nullptr;

  QToolBar* ToolBar1 = nullptr;
  QAction* FileSaveButton = nullptr;
  QAction* OptionsButton = nullptr;
  QAction* ToolButton1 = nullptr; // the separator
  QAction* FTPButton = nullptr;
  QAction* ClipBoardButton = nullptr;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabSheet1 = nullptr; // "Sats"
  QWidget* TabSheet2 = nullptr; // "Satellites.xml"
  QSplitter* Splitter1 = nullptr;
  QListWidget* SatCheckListBox = nullptr; // item data (Qt::UserRole): catalogue index
  QSplitter* Splitter2 = nullptr;
  QTreeWidget* TPListView = nullptr;
  QTreeWidget* ChListView = nullptr;
  QPlainTextEdit* SatXMLRichEdit = nullptr;
  QFileDialog* SaveDialog1 = nullptr;

  uint16_t FTPPort = 21; // the receiver's FTP port; tests point it at a local server

  TStringList WorkList; // scratch lines shared by the list fill, the views and the generator

protected:
  // While uploads run the window stays open until they have ended, so the receiver is not left
  // with its old file deleted and the new one cut off.
  void closeEvent(QCloseEvent* Event) override;

private:
  void BuildMenu();
  void BuildToolBar();
  void BuildPages();
  void ConnectUserEvents();
  void DisableCommandsAfterFailedCreate();
  void BuildSaveDialog();
  void ConnectCommands();
  void StartUpload(const std::string& Data);
  void RefuseUpload();
  void ShowGeneratedText(); // WorkList into the text area, remembering what the generation left out
  int64_t FailedLoadsBehindText() const;       // the text is as a generation with failed loads left it
  int64_t FailedLoadsBehindEditedText() const; // the user has edited such a text since
  std::string UploadConfirmation() const;

  int FRunningUploads = 0;
  bool FCloseWhenUploadsEnd = false;

  std::string FProgramFile;
  bool FCreated = false;
  bool FFillingList = false;   // FillSatList rebuilds the list: not a user's pick
  bool FChangingPage = false;  // code turns the page: not a user's change
  bool FClearingViews = false; // rows are being removed: not a user's selection
  bool FViewsShowCurrent = false; // the views hold the rows of the list's current satellite

  // Ticked satellites whose load failed in the latest generation, and the text area's text as
  // that generation left it (kept only when some failed).
  int64_t FFailedLoads = 0;
  std::string FFailedXmlText;
};
extern TSatForm* SatForm;
