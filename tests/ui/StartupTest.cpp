// Start-up and shut-down of the main window: what it shows first, the feed message box, the
// settings written at exit, and a start-up whose settings file cannot be written.
#include <fstream>
#include <initializer_list>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include "tests/ui/MainWindowFixture.h"
#include "platform/Latin1.h"

namespace {

using StartupTest = MainWindowTest;

// Collects the keys in file order, duplicates included, so that tests can check the order of
// writing as well as the presence of a key. A section that does not occur gives an empty list.
std::vector<std::string> SectionKeys(const std::string& Text, const std::string& Section) {
  std::vector<std::string> Keys;
  bool Inside = false;
  for (const std::string& Line : SplitLines(Text)) {
    if (!Line.empty() && Line.front() == '[') {
      // Each header line decides anew whether the following lines count, so leaving the wanted
      // section switches collecting off again.
      Inside = Line == "[" + Section + "]";
      continue;
    }
    if (Inside && Line.find('=') != std::string::npos)
      Keys.push_back(Line.substr(0, Line.find('=')));
  }
  return Keys;
}

// Takes the first line that starts with the key and an equals sign, in whichever section it
// stands, so it suits only keys that occur once in the file. The text returned for an absent key
// keeps it apart from a key with an empty value.
std::string SectionValue(const std::string& Text, const std::string& Key) {
  for (const std::string& Line : SplitLines(Text))
    if (Line.rfind(Key + "=", 0) == 0)
      return Line.substr(Key.size() + 1);
  return "<missing>";
}

// Describes the window right after construction, with nothing picked and no message box raised.
TEST_F(StartupTest, WindowStartsWithTitleFirstPageMenuAndToolBar) {
  TSatForm& F = MakeForm();
  EXPECT_EQ(F.Caption(), "Ostrik's Sattellites.xml Generator");
  EXPECT_EQ(F.size(), QSize(799, 540));
  EXPECT_EQ(F.font().family(), "MS Sans Serif");
  EXPECT_EQ(F.font().pointSize(), 8);
  EXPECT_EQ(F.SatCheckListBox->font().pointSize(), 8);
  EXPECT_NE(F.SatXMLRichEdit->font().family(), "MS Sans Serif"); // keeps its fixed-pitch font
  EXPECT_EQ(F.SatXMLRichEdit->font().pointSize(), 8);
  EXPECT_EQ(F.PageControl1->currentIndex(), 0);
  EXPECT_EQ(F.PageControl1->tabPosition(), QTabWidget::South);
  EXPECT_EQ(F.PageControl1->tabText(0), "Sats");
  EXPECT_EQ(F.PageControl1->tabText(1), "Satellites.xml");
  EXPECT_EQ(F.XmlText(), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>");
  EXPECT_EQ(F.SatCheckListBox->count(), 144);
  EXPECT_EQ(F.SatCheckListBox->currentRow(), -1);
  EXPECT_TRUE(F.Created());
  EXPECT_TRUE(Messages.empty());

  ASSERT_EQ(F.MenuFile->title(), "File");
  QStringList MenuTexts;
  for (QAction* Item : F.MenuFile->actions())
    MenuTexts << Item->text();
  EXPECT_EQ(MenuTexts, QStringList({"Save As", "Options", "FTP to Dreambox", "Copy to clipboard"}));

  const QList<QAction*> Buttons = F.ToolBar1->actions();
  // Four buttons and the separator, which counts as an action of its own.
  ASSERT_EQ(Buttons.size(), 5);
  EXPECT_EQ(Buttons[0], F.FileSaveButton);
  EXPECT_EQ(Buttons[1], F.OptionsButton);
  EXPECT_TRUE(Buttons[2]->isSeparator());
  EXPECT_EQ(Buttons[3], F.FTPButton);
  EXPECT_EQ(Buttons[4], F.ClipBoardButton);
  EXPECT_EQ(F.FileSaveButton->toolTip(), "");
  EXPECT_EQ(F.OptionsButton->toolTip(), "Options");
  EXPECT_EQ(F.FTPButton->toolTip(), "FTP to Dreambox");
  EXPECT_EQ(F.ClipBoardButton->toolTip(), "Copy to clipboard");
  for (QAction* Button : {F.FileSaveButton, F.OptionsButton, F.FTPButton, F.ClipBoardButton})
    EXPECT_FALSE(Button->icon().isNull());
  EXPECT_EQ(F.ToolBar1->iconSize(), QSize(16, 16));
}

// The image an icon shows at the tool bar's size.
QImage IconImage(const QIcon& Icon) {
  // QImage treats images of different formats as unequal, so both sides of a comparison are
  // brought to the same format, here and in OwnImage.
  return Icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Loads from the resources built into the program. A name that is not there gives a null image
// instead of an error.
QImage OwnImage(const char* Name) {
  return QImage(QStringLiteral(":/images/") + QString::fromLatin1(Name)).convertToFormat(QImage::Format_ARGB32);
}

// Checks that the choice between theme and own image is made for each icon separately: under
// "desk" only the save button changes, and the other three keep the built-in images.
TEST_F(StartupTest, ToolBarShowsOurImagesWhereTheThemeHasNoIconOfThatName) {
  // A desktop theme that has a save icon only.
  const QString Themes = Dir.filePath(QStringLiteral("icons"));
  ASSERT_TRUE(QDir().mkpath(Themes + "/desk/16x16/actions"));
  { std::ofstream(Themes.toStdString() + "/desk/index.theme")
        << "[Icon Theme]\nName=desk\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\nType=Fixed\n"; }
  // Plain red, so it cannot be mistaken for the built-in disk image.
  QImage ThemeSave(16, 16, QImage::Format_ARGB32);
  ThemeSave.fill(QColor(200, 0, 0));
  ASSERT_TRUE(ThemeSave.save(Themes + "/desk/16x16/actions/document-save.png"));
  // Search paths and theme name belong to the whole application; they are saved here and put back
  // after the loop so that later tests see the icons they expect.
  const QStringList OldPaths = QIcon::themeSearchPaths();
  const QString OldTheme = QIcon::themeName();
  QIcon::setThemeSearchPaths({Themes});

  const struct {
    const char* Theme;
    QImage Save;
  } Cases[] = {{"none-at-all", OwnImage("disk.png")}, {"desk", ThemeSave}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Theme);
    // Set before the window is built, so that the theme is in force when the buttons get their
    // icons.
    QIcon::setThemeName(QString::fromLatin1(C.Theme));
    TSatForm& F = MakeForm();
    EXPECT_EQ(IconImage(F.FileSaveButton->icon()), C.Save);
    EXPECT_EQ(IconImage(F.OptionsButton->icon()), OwnImage("tools.png"));
    EXPECT_EQ(IconImage(F.FTPButton->icon()), OwnImage("network.png"));
    EXPECT_EQ(IconImage(F.ClipBoardButton->icon()), OwnImage("clipboard.png"));
    DestroyForm();
  }
  QIcon::setThemeName(OldTheme);
  QIcon::setThemeSearchPaths(OldPaths);
  // A missing resource would be a null image of size 0 by 0; this catches it.
  for (const char* Name : {"disk.png", "tools.png", "network.png", "clipboard.png"})
    EXPECT_EQ(OwnImage(Name).size(), QSize(16, 16)) << Name;
}

// By default a QMainWindow answers a right click on its bars with a menu that can hide the tool
// bar. The test makes sure that no such menu appears.
TEST_F(StartupTest, RightClickOnToolBarOrMenuBarOffersNoMenu) {
  TSatForm& F = MakeForm();
  F.show();
  // The click position is worked out from the width and height of the bars, which are settled only
  // once the window is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  for (QWidget* Bar : std::initializer_list<QWidget*>{F.ToolBar1, F.MainMenu1}) {
    SCOPED_TRACE(Bar->objectName().toStdString() + " " + Bar->metaObject()->className());
    // A menu would run modally inside the event: close whatever pops up and note it.
    bool MenuShown = false;
    QTimer Closer;
    // Looks for a popup every 20 ms. Timers also fire inside a menu's own event loop, so an
    // unwanted menu is closed and the test fails instead of hanging.
    QObject::connect(&Closer, &QTimer::timeout, [&] {
      if (QWidget* Popup = QApplication::activePopupWidget()) {
        MenuShown = true;
        Popup->close();
      }
    });
    Closer.start(20);
    const QPoint At(Bar->width() - 4, Bar->height() / 2); // beside the buttons and the menu title
    QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Bar->mapToGlobal(At));
    QApplication::sendEvent(Bar, &Event);
    // Leaves time for several looks by the timer, in case a menu opens without blocking the event.
    QTest::qWait(100);
    EXPECT_FALSE(MenuShown);
  }
  EXPECT_TRUE(F.ToolBar1->isVisible());
}

// The columns are compared by position, so both their order and their starting widths are fixed
// here.
TEST_F(StartupTest, ViewsHaveTheirColumnsAndNoRows) {
  TSatForm& F = MakeForm();
  const struct {
    QTreeWidget* View;
    std::vector<std::pair<const char*, int>> Columns;
  } Cases[] = {
      {F.TPListView,
       {{"Satellite Name", 120}, {"Frequency", 80}, {"Pol", 40}, {"SR", 60}, {"FEC", 40}, {"NID", 50}, {"TID", 50},
        {"Coverage", 80}, {"Nr", 40}}},
      {F.ChListView,
       {{"Channel Name", 120}, {"Type", 40}, {"Mode", 50}, {"Crypt", 50}, {"VPID", 42}, {"APID", 42}, {"PCR", 42},
        {"SID", 48}, {"Language", 50}, {"Country", 50}, {"TPNr", 38}}},
  };
  for (const auto& Case : Cases) {
    ASSERT_EQ(Case.View->columnCount(), static_cast<int>(Case.Columns.size()));
    for (std::size_t n = 0; n < Case.Columns.size(); ++n) {
      EXPECT_EQ(Case.View->headerItem()->text(static_cast<int>(n)), Case.Columns[n].first);
      EXPECT_EQ(Case.View->columnWidth(static_cast<int>(n)), Case.Columns[n].second);
    }
    EXPECT_EQ(Case.View->topLevelItemCount(), 0);
    EXPECT_EQ(Case.View->selectionMode(), QAbstractItemView::SingleSelection);
  }
}

TEST_F(StartupTest, SplittersStartAtTheirSizesAndNeverCollapse) {
  TSatForm& F = MakeForm();
  F.show();
  // Splitter sizes are final only after the window has been shown and laid out.
  QApplication::processEvents();
  // The fixed pane is the first one in Splitter1 but the last one in Splitter2.
  EXPECT_EQ(F.Splitter1->sizes().front(), 185);
  EXPECT_EQ(F.Splitter2->sizes().back(), 169);
  for (QSplitter* Splitter : {F.Splitter1, F.Splitter2}) {
    EXPECT_FALSE(Splitter->childrenCollapsible());
    // Dragging a handle all the way leaves one pixel of the pane.
    Splitter->setSizes({0, 2000});
    // A pane that may not collapse is held at its minimum size, so asking for 0 leaves 1.
    EXPECT_EQ(Splitter->sizes().front(), 1);
  }
}

TEST_F(StartupTest, FeedBoxWhenImportIsOnAndNoFeedLoads) {
  // The feed page answers 404: no feed.
  WriteSettings({{"ImportFeeds", "1"}});
  // Starts as true so that the later check fails if the hook never ran.
  bool WindowShownAtBox = true;
  // Installed before the window is built, because the box appears during start-up. It records the
  // message itself and answers OK, which lets start-up continue.
  SetMessageDlgHook([&](const std::string& Msg, TMsgDlgType DlgType, const std::vector<TModalResult>& Buttons) {
    Messages.push_back({Msg, DlgType, Buttons});
    WindowShownAtBox = false;
    for (QWidget* Window : QApplication::topLevelWidgets())
      if (qobject_cast<TSatForm*>(Window) && Window->isVisible())
        WindowShownAtBox = true;
    return int(mrOk);
  });
  TSatForm& F = MakeForm();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Msg, "Could not load feeds from SatelliWeb");
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(Messages[0].Buttons, std::vector<TModalResult>{mrOk});
  // The box must come before the main window becomes visible.
  EXPECT_FALSE(WindowShownAtBox);
  // Start-up goes on once the box is closed.
  EXPECT_TRUE(F.Created());
  EXPECT_EQ(F.SatCheckListBox->count(), 144);
  // One request only: a failed feed page is not asked for again.
  EXPECT_EQ(Http.Requests().size(), 1u);
}

TEST_F(StartupTest, NoFeedBoxAndNoFeedRequestWhenImportIsOff) {
  WriteSettings({{"ImportFeeds", "0"}});
  MakeForm();
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(Http.Requests().empty());
}

// Closing the window is what writes the file, so the ticks are made first and the file is read
// after DestroyForm. The web addresses and page limits lead the list because WriteSettings had
// already put them into the file; the remaining keys follow in the order they are written.
TEST_F(StartupTest, ExitWritesTicksAndAllSettingsInOrder) {
  MakeForm();
  Tick("3.0 E - Telecom 2A (Ku)");
  Tick("19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)");
  DestroyForm();
  const std::string Text = ReadFileText(SettingsFile());
  EXPECT_EQ(SectionKeys(Text, "Settings"),
            (std::vector<std::string>{"SatcoDXBaseURL", "SatelliwebBaseURL", "SatcoDXLimits", "UpdateInterval",
                                      "Eastern Visibility", "Western Visibility", "FrequencyMargin", "SRMargin",
                                      "ImportFeeds", "Ku Band", "C Band", "SelSats", "HostName", "UserName",
                                      "Password", "SatXmlPath"}));
  // Identifiers in list order, each followed by a comma: 3.0 E comes before 19.2 E.
  EXPECT_EQ(SectionValue(Text, "SelSats"), "30,192,");
  EXPECT_EQ(SectionValue(Text, "UpdateInterval"), "2");
  EXPECT_EQ(SectionValue(Text, "Ku Band"), "1");
  EXPECT_EQ(SectionValue(Text, "SatXmlPath"), "/var/etc");
  // Both globals must be gone with the window, so that the next one starts afresh.
  EXPECT_EQ(Option, nullptr);
  EXPECT_EQ(WebFetcher, nullptr);
}

TEST_F(StartupTest, SettingsThatCannotBeWrittenAtExitAreReportedAndTheWindowStillGoes) {
  MakeForm();
  // A folder of the same name takes the place of the file, so opening it for writing fails
  // whatever rights the user running the tests has.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsFile())));
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(SettingsFile())));
  DestroyForm();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_NE(Messages[0].Msg.find("Unable to write to"), std::string::npos) << Messages[0].Msg;
  // The failed write must not cut the clean-up short.
  EXPECT_EQ(Option, nullptr);
  EXPECT_EQ(WebFetcher, nullptr);
}

TEST_F(StartupTest, FirstRunWritesCatalogueThenSettingsInWriteOrder) {
  // Without a file there are no keys in place beforehand, so this order is purely that of writing,
  // unlike in the exit test above.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsFile())));
  MakeForm();
  DestroyForm();
  const std::string Text = ReadFileText(SettingsFile());
  // A missing catalogue section would give npos and fail here; a missing settings section would
  // pass this line but fail the key list below.
  EXPECT_LT(Text.find("[SatcoDX]"), Text.find("[Settings]"));
  EXPECT_EQ(SectionKeys(Text, "SatcoDX").size(), 171u);
  EXPECT_EQ(SectionKeys(Text, "Settings"),
            (std::vector<std::string>{"UpdateInterval", "Eastern Visibility", "Western Visibility", "FrequencyMargin",
                                      "SRMargin", "ImportFeeds", "Ku Band", "C Band", "SatcoDXBaseURL",
                                      "SatelliwebBaseURL", "SatcoDXLimits", "SelSats", "HostName", "UserName",
                                      "Password", "SatXmlPath"}));
  // The key must be present with an empty value; an absent one would read as "<missing>".
  EXPECT_EQ(SectionValue(Text, "SelSats"), "");
}

TEST_F(StartupTest, SettingsFileThatCannotBeWrittenStopsStartUpWithABoxAndKeepsTheFileAlone) {
  // A folder in place of the settings file: seeding the catalogue cannot write it.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SettingsFile())));
  // In place before the window is built, so the failure comes while the settings are being set up,
  // not at exit.
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(SettingsFile())));
  TSatForm& F = MakeForm();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].Msg.find("Unable to write to"), std::string::npos) << Messages[0].Msg;
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_FALSE(F.Created());
  // No settings object is left after the failure. The window still exists, but its list is empty
  // and disabled and its second page cannot be reached.
  EXPECT_EQ(Option, nullptr);
  EXPECT_EQ(F.SatCheckListBox->count(), 0);
  EXPECT_FALSE(F.SatCheckListBox->isEnabled());
  EXPECT_FALSE(F.PageControl1->isTabEnabled(1));
  // Start-up stopped before the views were given their columns.
  EXPECT_EQ(F.TPListView->columnCount(), 0);
  DestroyForm();
  EXPECT_EQ(Messages.size(), 1u); // nothing to write at exit, so no second box
}

TEST_F(StartupTest, FailedFetcherKeepsTheStoredTicksAndDisablesTheCommands) {
  // Feed import on and a fresh feed cache that cannot be read: the fetcher's constructor fails
  // after the settings were read. The ticks never reached the list, so none are stored over.
  WriteSettings({{"ImportFeeds", "1"}, {"SelSats", "192,"}});
  // Being fresh, the file is read in place of a download, and that read is what fails.
  MakeUnreadableCacheFile("dlall.php");
  TSatForm& F = MakeForm();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].Msg.find("dlall.php"), std::string::npos) << Messages[0].Msg;
  EXPECT_FALSE(F.Created());
  // The settings had been read before the fetcher failed, so they stay loaded while the fetcher
  // does not exist.
  EXPECT_NE(Option, nullptr);
  EXPECT_EQ(WebFetcher, nullptr);
  EXPECT_FALSE(F.PageControl1->isTabEnabled(1));
  DestroyForm();
  EXPECT_EQ(Option, nullptr);
  // The list on screen had no ticks; had they been stored at exit, SelSats would now be empty and
  // the user's choice lost.
  EXPECT_NE(ReadFileText(SettingsFile()).find("SelSats=192,"), std::string::npos);
}

} // namespace
