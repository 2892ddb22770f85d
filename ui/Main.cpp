// The main window as a whole: its components, start-up and shut-down, the caption and the page.
#include "ui/Main.h"

#include <initializer_list>
#include <QAction>
#include <QFont>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "platform/Latin1.h"
#include "ui/SatXml.h"
#include "ui/Widgets.h"

TSatForm* SatForm = nullptr;

// The tool-bar images are compiled into this static library, whose resources are registered
// only when their loader is called; it must be called outside any namespace.
static void LoadToolBarImages() { Q_INIT_RESOURCE(Images); }

TSatForm::TSatForm(const std::string& ProgramFile, QWidget* Parent)
    : QMainWindow(Parent), FProgramFile(ProgramFile) {
  setWindowTitle(QStringLiteral("Ostrik's Sattellites.xml Generator"));
  QFont WindowFont(QStringLiteral("MS Sans Serif"));
  WindowFont.setPointSize(8);
  setFont(WindowFont);
  resize(799, 540);
  // The window has no context menu of its own: QMainWindow's would offer to hide the tool bar.
  setContextMenuPolicy(Qt::NoContextMenu);
  BuildMenu();
  BuildToolBar();
  BuildPages();
  ConnectUserEvents();
  FormCreate();
  ConnectCommands();
}

TSatForm::~TSatForm() { FormDestroy(); }

void TSatForm::BuildMenu() {
  MainMenu1 = menuBar();
  MenuFile = MainMenu1->addMenu(QStringLiteral("File"));
  MenuSaveAs = MenuFile->addAction(QStringLiteral("Save As"));
  MenuOptions = MenuFile->addAction(QStringLiteral("Options"));
  MenuFTP = MenuFile->addAction(QStringLiteral("FTP to Dreambox"));
  MenuCopyClip = MenuFile->addAction(QStringLiteral("Copy to clipboard"));
  for (QAction* Item : {MenuSaveAs, MenuOptions, MenuFTP, MenuCopyClip})
    Item->setEnabled(false);
}

void TSatForm::BuildToolBar() {
  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  LoadToolBarImages();
  // Our own images stand in where the desktop theme has no icon of that name.
  const auto Icon = [](const char* Name, const char* Image) {
    return QIcon::fromTheme(QString::fromLatin1(Name), QIcon(QStringLiteral(":/images/") + QString::fromLatin1(Image)));
  };
  // The save button has no hint: its text stays empty, so no tool tip is derived from it.
  FileSaveButton = ToolBar1->addAction(Icon("document-save", "disk.png"), QString());
  OptionsButton = ToolBar1->addAction(Icon("preferences-system", "tools.png"), QStringLiteral("Options"));
  ToolButton1 = ToolBar1->addSeparator();
  FTPButton = ToolBar1->addAction(Icon("network-workgroup", "network.png"), QStringLiteral("FTP to Dreambox"));
  ClipBoardButton = ToolBar1->addAction(Icon("edit-copy", "clipboard.png"), QStringLiteral("Copy to clipboard"));
  for (QAction* Button : {FileSaveButton, OptionsButton, FTPButton, ClipBoardButton})
    Button->setEnabled(false);
}

void TSatForm::BuildPages() {
  PageControl1 = new QTabWidget(this);
  PageControl1->setTabPosition(QTabWidget::South);
  setCentralWidget(PageControl1);

  TabSheet1 = new QWidget;
  auto* SatsLayout = new QVBoxLayout(TabSheet1);
  SatsLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, TabSheet1);
  SatsLayout->addWidget(Splitter1);
  SatCheckListBox = new TCheckListBox(Splitter1);
  Splitter2 = new QSplitter(Qt::Vertical, Splitter1);
  TPListView = MakeReportView(Splitter2);
  ChListView = MakeReportView(Splitter2);
  // Panes may shrink to a single pixel but never snap shut.
  for (QSplitter* Splitter : {Splitter1, Splitter2})
    Splitter->setChildrenCollapsible(false);
  for (QWidget* Pane : std::initializer_list<QWidget*>{SatCheckListBox, Splitter2, TPListView, ChListView})
    Pane->setMinimumSize(1, 1);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({185, 799 - 185});
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  Splitter2->setSizes({540 - 169, 169});
  PageControl1->addTab(TabSheet1, QStringLiteral("Sats"));

  TabSheet2 = new QWidget;
  auto* XmlLayout = new QVBoxLayout(TabSheet2);
  XmlLayout->setContentsMargins(0, 0, 0, 0);
  SatXMLRichEdit = MakeXmlTextArea(TabSheet2);
  XmlLayout->addWidget(SatXMLRichEdit);
  PageControl1->addTab(TabSheet2, QStringLiteral("Satellites.xml"));
  SetXmlText(std::string(XmlDeclaration));

  PageControl1->setCurrentIndex(0);
}

void TSatForm::ConnectUserEvents() {
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    if (!FChangingPage)
      RunGuarded([this] { PageControl1Change(); });
  });
  connect(SatCheckListBox, &QListWidget::currentItemChanged, this, [this] {
    if (!FFillingList)
      RunGuarded([this] { SatCheckListBoxClick(); });
  });
  // A generation empties the views but leaves the current item: a click on it shows it again.
  connect(SatCheckListBox, &QListWidget::itemClicked, this, [this](const QListWidgetItem* Item) {
    if (!FViewsShowCurrent && Item == SatCheckListBox->currentItem())
      RunGuarded([this] { SatCheckListBoxClick(); });
  });
  connect(TPListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& Selected, const QItemSelection& Deselected) {
            if (FClearingViews)
              return;
            // The row that lost the selection is reported before the row that gained it.
            RunGuarded([&] {
              for (const QModelIndex& Index : Deselected.indexes())
                if (Index.column() == 0)
                  TPListViewSelectItem(TPListView->topLevelItem(Index.row()), false);
              for (const QModelIndex& Index : Selected.indexes())
                if (Index.column() == 0)
                  TPListViewSelectItem(TPListView->topLevelItem(Index.row()), true);
            });
          });
}

void TSatForm::FormCreate() {
  WorkList.clear();
  bool Made = false;
  RunGuarded([&] {
    Option = new TOption(FProgramFile);
    WebFetcher = new TWebFetcher();
    Made = true;
  });
  if (!Made) {
    DisableCommandsAfterFailedCreate();
    return;
  }
  if (Option->ImportFeeds && WebFetcher->FeedCount <= 0)
    MessageDlg("Could not load feeds from SatelliWeb", TMsgDlgType::mtError, {mrOk});
  FillSatList();
  SetupColumns();
  FCreated = true;
}

void TSatForm::DisableCommandsAfterFailedCreate() {
  // Without settings or fetcher nothing can be listed, loaded or generated.
  SatCheckListBox->setEnabled(false);
  PageControl1->setTabEnabled(1, false);
}

void TSatForm::StoreSelSats() {
  std::string S;
  for (int n = 0; n < SatCheckListBox->count(); ++n) {
    const QListWidgetItem* Item = SatCheckListBox->item(n);
    if (Item->checkState() == Qt::Checked)
      S += IntToStr(Option->Sats[Item->data(Qt::UserRole).toInt()].ID) + ",";
  }
  Option->SelSats = S;
}

void TSatForm::FormDestroy() {
  // After a failed start-up the list never held the user's ticks: storing it would wipe SelSats.
  if (FCreated) {
    RunGuarded([this] {
      StoreSelSats();
      Option->SaveSettings();
    });
  }
  FCreated = false;
  delete WebFetcher;
  WebFetcher = nullptr;
  delete Option;
  Option = nullptr;
  WorkList.clear();
}

void TSatForm::SetActivePage(int Index) {
  const QScopedValueRollback<bool> Guard(FChangingPage, true);
  PageControl1->setCurrentIndex(Index);
}

std::string TSatForm::Caption() const { return FromQString(windowTitle()); }

void TSatForm::SetCaption(const std::string& Text) { setWindowTitle(ToQString(Text)); }

std::string TSatForm::XmlText() const { return FromQString(SatXMLRichEdit->toPlainText()); }

void TSatForm::SetXmlText(const std::string& Text) { SatXMLRichEdit->setPlainText(ToQString(Text)); }
