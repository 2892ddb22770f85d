// The transponder and channel views of the page "Sats".
#include <QListWidget>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTreeWidget>
#include "platform/Latin1.h"
#include "ui/Main.h"
#include "ui/Widgets.h"

namespace {

constexpr const char* AllChannels = "All Channels";
// TPListViewSelectItem treats a number above the transponder count as all channels, so this value
// must stay above any real count.
constexpr int32_t NoRowNumber = 65000; // a row without a number stands for every channel

struct TColumn {
  const char* Caption;
  int Width;
};

// The order must match AddRow's cells: the caption, the texts of AddTpSubItems, then the number
// that ShowSatellite appends. Nr has to stay last, because LastSubItem reads it from there.
constexpr TColumn TpColumns[] = {{"Satellite Name", 120}, {"Frequency", 80}, {"Pol", 40}, {"SR", 60}, {"FEC", 40},
                                 {"NID", 50},             {"TID", 50},       {"Coverage", 80}, {"Nr", 40}};
// After the name, the columns follow the order in which AddChSubItems appends its texts.
constexpr TColumn ChColumns[] = {{"Channel Name", 120}, {"Type", 40}, {"Mode", 50},     {"Crypt", 50},
                                 {"VPID", 42},          {"APID", 42}, {"PCR", 42},      {"SID", 48},
                                 {"Language", 50},      {"Country", 50}, {"TPNr", 38}};

template <std::size_t N>
void SetColumns(QTreeWidget* View, const TColumn (&Columns)[N]) {
  // Dropping to zero columns first removes surplus ones, since setHeaderLabels only raises the
  // count. Widths are set last, once the columns exist.
  View->setColumnCount(0);
  QStringList Captions;
  for (const TColumn& Column : Columns)
    Captions << QString::fromLatin1(Column.Caption);
  View->setHeaderLabels(Captions);
  for (std::size_t n = 0; n < N; ++n)
    View->setColumnWidth(static_cast<int>(n), Columns[n].Width);
}

// A row at the end of View: the caption, then one cell per text, empty texts included.
void AddRow(QTreeWidget* View, const std::string& Caption, const TStringList& SubItems) {
  QStringList Cells;
  Cells << ToQString(Caption);
  for (const std::string& Text : SubItems)
    Cells << ToQString(Text);
  // The constructor appends the item to View, which then owns it.
  new QTreeWidgetItem(View, Cells);
}

// The count is that of the item's own cells, not of the view's columns, so the short row for all
// channels yields its empty second cell.
std::string LastSubItem(const QTreeWidgetItem* Item) {
  return Item->columnCount() > 1 ? FromQString(Item->text(Item->columnCount() - 1)) : std::string();
}

// Codes outside the table show as a question mark instead of reading past its end.
const char* PolText(uint8_t Pol) {
  static constexpr const char* Texts[] = {"H", "V", "L", "R"};
  return Pol < 4 ? Texts[Pol] : "?";
}

// Code 0 and codes beyond the table both read as Auto.
const char* FecText(uint8_t FEC) {
  static constexpr const char* Texts[] = {"Auto", "1/2", "2/3", "3/4", "5/6", "7/8", "8/9"};
  return FEC < 7 ? Texts[FEC] : "Auto";
}

const char* ChTypeText(uint8_t ChType) {
  switch (ChType) {
  case 1: return "TV";
  case 2: return "Radio";
  case 130: return "Data";
  default: return "Other";
  }
}

const char* ModeText(uint8_t Mode) {
  static constexpr const char* Texts[] = {"422",  "ADR",    "BMAC", "D2MAC", "DIC1", "DIC2", "ISDB", "MPG1",
                                          "MPG1.5", "MPG2", "MPG4", "MUSE",  "NTSC", "PAL",  "SECAM"};
  return Mode < 15 ? Texts[Mode] : "Other";
}

} // namespace

void TSatForm::SetupColumns() {
  SetColumns(TPListView, TpColumns);
  SetColumns(ChListView, ChColumns);
}

// Appends without clearing, so the caller empties List first and may add further cells afterwards,
// as ShowSatellite does with the row number.
void TSatForm::AddTpSubItems(TTpRec Tp, TStringList& List) const {
  List.push_back(IntToStr(Tp.Frequency));
  List.emplace_back(PolText(Tp.Pol));
  List.push_back(IntToStr(Tp.SymbolRate));
  List.emplace_back(FecText(Tp.FEC));
  List.push_back(Tp.NID.str());
  List.push_back(Tp.TID.str());
  List.push_back(Tp.Coverage.str());
}

// TPNr is the index of the channel's transponder, the same number that the Nr column of the
// transponder view shows.
void TSatForm::AddChSubItems(TChRec Ch, TStringList& List) const {
  List.emplace_back(ChTypeText(Ch.ChType));
  List.emplace_back(ModeText(Ch.Mode));
  List.push_back(Ch.Crypt.str());
  List.push_back(Ch.VPID.str());
  List.push_back(Ch.APID.str());
  List.push_back(Ch.PCR.str());
  List.push_back(Ch.SID.str());
  List.push_back(Ch.Language.str());
  List.push_back(Ch.Country.str());
  List.push_back(IntToStr(Ch.TPNr));
}

// FClearingViews is true only while the views are being emptied, and the rollback restores its
// earlier value on every way out.
void TSatForm::ClearViews() {
  const QScopedValueRollback<bool> Guard(FClearingViews, true);
  TPListView->clear();
  ChListView->clear();
  FViewsShowCurrent = false;
}

void TSatForm::SatCheckListBoxClick() {
  const int Index = SatCheckListBox->currentRow();
  // Without a current row there is no item to read.
  if (Index < 0)
    return;
  const QListWidgetItem* Item = SatCheckListBox->item(Index);
  const TBusyCursor Busy;
  SetCaption("Loading " + FromQString(Item->text()));
  // The row differs from the catalogue index, because FillSatList leaves out satellites and may
  // start in mid-catalogue; the index is taken from the item's user data.
  ShowSatellite(Item->data(Qt::UserRole).toInt());
  SetCaption(WebFetcher->StatusText);
}

// Index counts from 1, as do the fetcher's arrays. FViewsShowCurrent is set after ClearViews,
// which resets it.
void TSatForm::ShowSatellite(int32_t Index) {
  ClearViews();
  FViewsShowCurrent = true;
  WebFetcher->LoadSatellite(Option->Sats[Index].ID);
  for (int32_t k = 1; k <= WebFetcher->TpCount; ++k) {
    const TTpRec& Tp = WebFetcher->Transponders[k];
    if (!TpInBand(Tp))
      continue;
    // WorkList is scratch space shared by the window's methods, so it is emptied for each row and
    // its former contents are lost.
    WorkList.clear();
    AddTpSubItems(Tp, WorkList);
    // The number is the transponder's index, not its row: if the second of three is out of band,
    // the rows carry 1 and 3.
    WorkList.push_back(IntToStr(k));
    AddRow(TPListView, Tp.SatName.str(), WorkList);
  }
  if (TPListView->topLevelItemCount() > 0) {
    WorkList.clear();
    WorkList.emplace_back();
    AddRow(TPListView, AllChannels, WorkList);
  }
}

// Shows the channels of the chosen transponder, or all of them. With 40 transponders, row number 3
// selects channels whose TPNr is 3, while the row without a number reads as 65000, which exceeds
// 40 and selects all.
void TSatForm::TPListViewSelectItem(QTreeWidgetItem* Item, bool Selected) {
  if (!Selected)
    return;
  ChListView->clear();
  const int32_t Nr = StrToIntDef(LastSubItem(Item), NoRowNumber);
  const bool All = FromQString(Item->text(0)) == AllChannels || Nr > WebFetcher->TpCount;
  for (int32_t c = 1; c <= WebFetcher->ChCount; ++c) {
    const TChRec& Ch = WebFetcher->Channels[c];
    // The band test also applies to all channels, so none appears whose transponder ShowSatellite
    // left out.
    if ((All || Ch.TPNr == Nr) && TpInBand(WebFetcher->Transponders[Ch.TPNr])) {
      WorkList.clear();
      AddChSubItems(Ch, WorkList);
      AddRow(ChListView, Ch.Name.str(), WorkList);
    }
  }
}
