// The transponder and channel views: picking a satellite, the rows and their texts, the band
// filter, selecting a row, and failed or broken loads.
#include <algorithm>
#include <QApplication>
#include <QListWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include "tests/ui/MainWindowFixture.h"
#include "platform/Latin1.h"

namespace {

// The list entry of the satellite at position 192, letter for letter: Pick finds its row by this
// text, and the captions repeat it behind "Loading ". Its data comes from the cache file that
// WriteCacheFile(192, ...) writes, named 0192.sdx.
const std::string Astra = "19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)";

// Takes as many cells as the row itself has, so a comparison with a literal list also checks the
// number of cells and not just their texts.
std::vector<std::string> RowTexts(const QTreeWidgetItem* Item) {
  std::vector<std::string> Texts;
  for (int n = 0; n < Item->columnCount(); ++n)
    Texts.push_back(FromQString(Item->text(n)));
  return Texts;
}

// Keeps the order of the rows in the view. A row with fewer cells gives an empty text, which is
// why the "All Channels" row shows up as "" when column 8 is read.
std::vector<std::string> Column(const QTreeWidget* View, int Index) {
  std::vector<std::string> Texts;
  for (int n = 0; n < View->topLevelItemCount(); ++n)
    Texts.push_back(FromQString(View->topLevelItem(n)->text(Index)));
  return Texts;
}

// Sets only what the tests tell apart. The other fields keep the defaults of TSdxChannel, and
// these appear in the expected rows, for example "V", "27500" and "3/4".
TSdxChannel Channel(int32_t Frequency, const std::string& Name) {
  TSdxChannel Ch;
  Ch.Frequency = Frequency;
  Ch.Name = Name;
  return Ch;
}

class ViewsTest : public MainWindowTest {
protected:
  // Transponders 1 and 4 lie in the C band, 2, 3 and 5 in the Ku band; transponder 2 has two channels.
  void WriteMixedSatellite() {
    // Transponders are numbered by the first appearance of their frequency. The sixth channel
    // repeats 10714000 and so joins transponder 2, which makes five transponders out of six
    // channels. It stands last on purpose, so that file order and transponder order differ.
    WriteCacheFile(192, {Channel(3800000, "C-One"), Channel(10714000, "Ku-Two-a"), Channel(10729000, "Ku-Three"),
                         Channel(4000000, "C-Four"), Channel(11000000, "Ku-Five"), Channel(10714000, "Ku-Two-b")});
  }
  // Changing the current row is what starts the load, so picking the row that is already current
  // starts none. A failed ASSERT_GE leaves only this helper; the calling test runs on.
  void Pick(const std::string& Text) {
    const int Row = ItemRow(Text);
    ASSERT_GE(Row, 0) << Text;
    Form->SatCheckListBox->setCurrentRow(Row);
  }
  // Finds a row by its transponder number in column 8, not by its place, as the band filter leaves
  // gaps in the numbers. Gives nullptr for a transponder that was filtered out. The tree owns the
  // row, so the pointer is of use only until the view is filled again.
  QTreeWidgetItem* TpRow(const std::string& Nr) {
    for (int n = 0; n < Form->TPListView->topLevelItemCount(); ++n)
      if (FromQString(Form->TPListView->topLevelItem(n)->text(8)) == Nr)
        return Form->TPListView->topLevelItem(n);
    return nullptr;
  }
  // Goes by place: the row for all channels stands behind the transponders. An empty view has no
  // such row either, hence the nullptr.
  QTreeWidgetItem* AllChannelsRow() {
    const int Count = Form->TPListView->topLevelItemCount();
    return Count > 0 ? Form->TPListView->topLevelItem(Count - 1) : nullptr;
  }
};

TEST_F(ViewsTest, CodesBecomeTheirTexts) {
  MakeForm();
  // Polarisation codes above 3 give "?", while FEC code 0 and the code 7 past the last rate both
  // give "Auto". The pairs {4, 4} and {9, 5} show that an unknown polarisation does not disturb
  // the FEC text.
  const struct {
    uint8_t Pol, FEC;
    const char *PolText, *FECText;
  } TpCases[] = {{0, 0, "H", "Auto"}, {1, 1, "V", "1/2"}, {2, 2, "L", "2/3"}, {3, 3, "R", "3/4"},
                 {4, 4, "?", "5/6"},  {9, 5, "?", "7/8"}, {0, 6, "H", "8/9"}, {0, 7, "H", "Auto"}};
  for (const auto& Case : TpCases) {
    TTpRec Tp{};
    Tp.Frequency = 11778000;
    Tp.SymbolRate = 27500;
    Tp.Pol = Case.Pol;
    Tp.FEC = Case.FEC;
    Tp.NID = "1";
    Tp.TID = "1019";
    Tp.Coverage = "Europe";
    // The entry already in the list must survive: AddTpSubItems appends and does not start the
    // list anew. It adds seven texts; the transponder number in column 8 of a row is not among
    // them.
    TStringList List = {"before"};
    Form->AddTpSubItems(Tp, List);
    EXPECT_EQ(List, (TStringList{"before", "11778000", Case.PolText, "27500", Case.FECText, "1", "1019", "Europe"}));
  }

  // Only the types 1, 2 and 130 have names of their own; 0, 4 and 255 give "Other". Modes run from
  // 0 to 14, and 15 as well as 200 fall to "Other".
  const struct {
    uint8_t ChType, Mode;
    const char *TypeText, *ModeText;
  } ChCases[] = {{1, 0, "TV", "422"},       {2, 1, "Radio", "ADR"}, {130, 2, "Data", "BMAC"}, {4, 3, "Other", "D2MAC"},
                 {0, 4, "Other", "DIC1"},   {1, 5, "TV", "DIC2"},   {1, 6, "TV", "ISDB"},     {1, 7, "TV", "MPG1"},
                 {1, 8, "TV", "MPG1.5"},    {1, 9, "TV", "MPG2"},   {1, 10, "TV", "MPG4"},    {1, 11, "TV", "MUSE"},
                 {1, 12, "TV", "NTSC"},     {1, 13, "TV", "PAL"},   {1, 14, "TV", "SECAM"},   {1, 15, "TV", "Other"},
                 {255, 200, "Other", "Other"}};
  for (const auto& Case : ChCases) {
    TChRec Ch{};
    // The transponder number comes out as the last of the ten texts. With the channel name in
    // column 0 of a row it lands in column 10, where the selection test reads it.
    Ch.TPNr = 7;
    Ch.ChType = Case.ChType;
    Ch.Mode = Case.Mode;
    Ch.Crypt = "LCKD";
    Ch.VPID = "101";
    Ch.APID = "102";
    Ch.PCR = "";
    Ch.SID = "10301";
    Ch.Language = "deu";
    Ch.Country = "at";
    TStringList List;
    Form->AddChSubItems(Ch, List);
    EXPECT_EQ(List, (TStringList{Case.TypeText, Case.ModeText, "LCKD", "101", "102", "", "10301", "deu", "at", "7"}));
  }
}

TEST_F(ViewsTest, PickListsTransponderRowsInTheBandsAndAllChannels) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  // The caption counts the whole file, five transponders and six channels, although the band
  // filter lets only three transponders into the view.
  EXPECT_EQ(Log->Captions, (std::vector<std::string>{"Loading " + Astra,
                                                      "Loaded 0192.sdx from cache; 5 Transponders, 6 Channels"}));
  // Three transponders of the Ku band and the "All Channels" row.
  ASSERT_EQ(Form->TPListView->topLevelItemCount(), 4);
  // The rows keep their numbers from the unfiltered table; they are not counted anew as 1, 2, 3.
  EXPECT_EQ(Column(Form->TPListView, 8), (std::vector<std::string>{"2", "3", "5", ""}));
  EXPECT_EQ(RowTexts(Form->TPListView->topLevelItem(0)),
            (std::vector<std::string>{"Astra 1 (19.2E)", "10714000", "V", "27500", "3/4", "00001", "01019", "Europe", "2"}));
  // "All Channels" has one empty sub-item and no further cells.
  EXPECT_EQ(RowTexts(AllChannelsRow()), (std::vector<std::string>{"All Channels", ""}));
  // Picking a satellite fills the transponder view alone. Channels appear only once a row there is
  // selected.
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 0);
}

TEST_F(ViewsTest, SelectingARowListsItsChannelsAndAllChannelsListsEveryOneInTheBands) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  ASSERT_NE(TpRow("2"), nullptr);

  // Making a row current also selects it, and the selection fills the channel view.
  Form->TPListView->setCurrentItem(TpRow("2"));
  EXPECT_EQ(Column(Form->ChListView, 0), (std::vector<std::string>{"Ku-Two-a", "Ku-Two-b"}));
  EXPECT_EQ(Column(Form->ChListView, 10), (std::vector<std::string>{"2", "2"}));
  EXPECT_EQ(RowTexts(Form->ChListView->topLevelItem(0)),
            (std::vector<std::string>{"Ku-Two-a", "TV", "MPG2", "", "", "", "", "", "", "", "2"}));

  Form->TPListView->setCurrentItem(AllChannelsRow());
  // "All Channels" obeys the band filter too: C-One and C-Four are missing. The channels stand in
  // file order, so Ku-Two-b comes last although it belongs to transponder 2.
  EXPECT_EQ(Column(Form->ChListView, 0), (std::vector<std::string>{"Ku-Two-a", "Ku-Three", "Ku-Five", "Ku-Two-b"}));

  // Removing the selection leaves the channel view as it was.
  Form->TPListView->clearSelection();
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 4);
}

TEST_F(ViewsTest, RowThatLostTheSelectionChangesNothing) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  Form->TPListView->setCurrentItem(TpRow("3"));
  // Calls the handler directly as for a row that has just been deselected. Were the flag ignored,
  // the channels of transponder 2 would replace Ku-Three.
  Form->TPListViewSelectItem(TpRow("2"), false);
  EXPECT_EQ(Column(Form->ChListView, 0), std::vector<std::string>{"Ku-Three"});
}

TEST_F(ViewsTest, MouseClickOnARowSelectsIt) {
  WriteMixedSatellite();
  TSatForm& F = MakeForm();
  F.show();
  // The click below needs a window on screen, with its rows laid out, before their rectangles can
  // be used.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  Pick(Astra);
  QTreeWidgetItem* Row = TpRow("5");
  ASSERT_NE(Row, nullptr);
  // Item views take mouse events on their viewport, and visualItemRect gives its rectangle in
  // viewport coordinates, so both must refer to the viewport.
  QTest::mouseClick(F.TPListView->viewport(), Qt::LeftButton, {}, F.TPListView->visualItemRect(Row).center());
  EXPECT_EQ(Column(F.ChListView, 0), std::vector<std::string>{"Ku-Five"});
}

TEST_F(ViewsTest, WithoutBandChoiceEveryTransponderAndChannelIsListed) {
  // With both bands off the filter lets everything through instead of hiding everything. The
  // settings are written before the form is made.
  WriteSettings({{"Ku Band", "0"}, {"C Band", "0"}});
  WriteMixedSatellite();
  MakeForm();
  Pick("19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)");
  EXPECT_EQ(Column(Form->TPListView, 8), (std::vector<std::string>{"1", "2", "3", "4", "5", ""}));
  Form->TPListView->setCurrentItem(AllChannelsRow());
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 6);
}

TEST_F(ViewsTest, SatelliteWhollyOutsideTheBandsGetsNoRowsButItsCountsInTheCaption) {
  // Both frequencies lie in the C band, so no transponder row is left and the "All Channels" row
  // is dropped as well. The caption still reports two and two.
  WriteCacheFile(192, {Channel(3800000, "C-One"), Channel(4000000, "C-Four")});
  MakeForm();
  Pick(Astra);
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->Caption(), "Loaded 0192.sdx from cache; 2 Transponders, 2 Channels");
}

TEST_F(ViewsTest, FailedDownloadLeavesBothViewsEmptyAndShowsItsText) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  // Fills the channel view first; otherwise its emptiness after the failed load would show
  // nothing.
  Form->TPListView->setCurrentItem(AllChannelsRow());
  ASSERT_GT(Form->ChListView->topLevelItemCount(), 0);

  Pick("23.5 E - Astra 3A (Ku)"); // no cache file; the loopback server answers 404
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->Caption(), "Error retreiving " + SatcoDXUrl(235));
  // The one request is for the second satellite, as Astra came from the cache.
  EXPECT_EQ(Http.Requests().size(), 1u);
}

TEST_F(ViewsTest, ArrowKeysLoadEachSatellitePassed) {
  WriteMixedSatellite();
  TSatForm& F = MakeForm();
  F.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  Pick(Astra);
  QTest::keyClick(F.SatCheckListBox, Qt::Key_Up);
  QTest::keyClick(F.SatCheckListBox, Qt::Key_Up);
  std::vector<std::string> Loading;
  // rfind with position 0 tests for a prefix. It keeps the caption that starts each load and drops
  // those that report its outcome, so three entries mean three loads: one by Pick and one for each
  // key.
  for (const std::string& Caption : Log->Captions)
    if (Caption.rfind("Loading ", 0) == 0)
      Loading.push_back(Caption);
  EXPECT_EQ(Loading, (std::vector<std::string>{"Loading " + Astra, "Loading 16.0 E - Eutelsat W2 (Ku)",
                                               "Loading 13.0 E - Hotbird 1,2,3,4,6 (Ku)"}));
}

TEST_F(ViewsTest, ClickWithoutCurrentItemChangesNothing) {
  MakeForm();
  // The form has just been made and no satellite picked, so the handler finds no current item and
  // must return before it touches the caption or the network.
  Form->SatCheckListBoxClick();
  EXPECT_EQ(Form->Caption(), "Ostrik's Sattellites.xml Generator");
  EXPECT_TRUE(Http.Requests().empty());
}

TEST_F(ViewsTest, UnreadableCacheFileShowsItsErrorAndKeepsLoadingCaptionAndEmptyViews) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  // Made only after Astra has filled the view, so that the empty view below results from the
  // failing load.
  MakeUnreadableCacheFile("0235.sdx");
  Pick("23.5 E - Astra 3A (Ku)");
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_NE(Messages[0].Msg.find("0235.sdx"), std::string::npos) << Messages[0].Msg;
  EXPECT_EQ(Form->Caption(), "Loading 23.5 E - Astra 3A (Ku)");
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), 0);
  // The last logged state was still busy, yet the cursor is back to normal afterwards: it is
  // restored even when the load ends in an error.
  EXPECT_TRUE(Log->Busy.back());
  EXPECT_FALSE(BusyCursorShown());
  // The handler itself lets the error through; the window's wiring shows it.
  EXPECT_THROW(Form->SatCheckListBoxClick(), EInOutError);
}

TEST_F(ViewsTest, GenerationEmptiesViewsWhoseTablesItReplaced) {
  // Generation loads satellite 235 into the tables from which the Astra rows were made. The rows
  // must go, since they would refer to data that is no longer there.
  WriteSettings({{"SelSats", "235,"}});
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  ASSERT_GT(Form->TPListView->topLevelItemCount(), 0);
  TStringList L;
  Form->GenerateSatXML(L);
  EXPECT_EQ(Form->TPListView->topLevelItemCount(), 0);
  EXPECT_EQ(Form->ChListView->topLevelItemCount(), 0);
}

TEST_F(ViewsTest, ClickOnTheSameSatelliteAfterAPageVisitShowsItAgain) {
  // The visit to the other page generates for satellite 130. Its cache file lets that load succeed
  // and replace the Astra tables.
  WriteSettings({{"SelSats", "130,"}});
  WriteMixedSatellite();
  WriteCacheFile(130, {Channel(11000000, "Hotbird")});
  TSatForm& F = MakeForm();
  F.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  // A real click is needed here, not Pick: after the page visit Astra is still the current row, so
  // setting the row again would change nothing and start no load.
  const auto Click = [&](const std::string& Text) {
    QListWidgetItem* Item = F.SatCheckListBox->item(ItemRow(Text));
    QTest::mouseClick(F.SatCheckListBox->viewport(), Qt::LeftButton, {},
                      F.SatCheckListBox->visualItemRect(Item).center());
  };
  // Each load begins with one "Loading" caption, so their number tells whether a click loaded
  // again or was passed over.
  const auto Loads = [&] {
    return std::count(Log->Captions.begin(), Log->Captions.end(), "Loading " + Astra);
  };
  QTabBar* Tabs = F.PageControl1->tabBar();

  Click(Astra);
  ASSERT_EQ(F.TPListView->topLevelItemCount(), 4);
  Click(Astra); // the views already show it
  EXPECT_EQ(Loads(), 1);

  QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(1).center());
  QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(0).center());
  ASSERT_EQ(F.TPListView->topLevelItemCount(), 0); // the generation loaded Hotbird behind them
  // The row has not changed, but the views no longer show it, so this click must load. The next
  // click finds them filled and must not.
  Click(Astra);
  EXPECT_EQ(Loads(), 2);
  EXPECT_EQ(Column(F.TPListView, 8), (std::vector<std::string>{"2", "3", "5", ""}));
  EXPECT_EQ(F.Caption(), "Loaded 0192.sdx from cache; 5 Transponders, 6 Channels");
  Click(Astra);
  EXPECT_EQ(Loads(), 2);
}

TEST_F(ViewsTest, BusyCursorWhileASatelliteLoads) {
  WriteMixedSatellite();
  MakeForm();
  Pick(Astra);
  // One entry for "Loading" and one for "Loaded": the cursor is busy from before the first caption
  // until after the last.
  EXPECT_EQ(Log->Busy, (std::vector<bool>{true, true}));
  EXPECT_FALSE(BusyCursorShown());
}

TEST_F(ViewsTest, FocusAloneLoadsNoSatellite) {
  TSatForm& F = MakeForm();
  F.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
  // A Qt item view without a current item may make its first one current when it gains focus by
  // the Tab key. That alone must not start a load.
  F.SatCheckListBox->setFocus(Qt::TabFocusReason);
  // Lets pending events run, so that a load triggered late would still be seen by the checks.
  QApplication::processEvents();
  EXPECT_EQ(F.Caption(), "Ostrik's Sattellites.xml Generator");
  EXPECT_TRUE(Http.Requests().empty());
}

} // namespace
