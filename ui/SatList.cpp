// The satellite list: the visible arc of the catalogue in the chosen bands, with the stored ticks.
#include <QListWidget>
#include <QScopedValueRollback>
#include "platform/Latin1.h"
#include "ui/Main.h"

namespace {

bool ListedInBands(const TSatRec& Sat) {
  return (Option->KuBand && Sat.Ku) || (Option->CBand && Sat.C) || (!Option->KuBand && !Option->CBand);
}

// " (Ku)", " (C)", " (Ku,C)" or nothing.
std::string BandSuffix(const TSatRec& Sat) {
  std::string Bands = Sat.Ku ? "Ku" : "";
  if (Sat.C)
    Bands += ",C";
  if (!Bands.empty() && Bands[0] == ',')
    Bands[0] = ' ';
  return Bands.empty() ? std::string() : " (" + Trim(Bands) + ")";
}

std::string SatItemText(const TSatRec& Sat) {
  return FormatPosition("#.0", "EW", Sat.Position) + " - " + Sat.Name + BandSuffix(Sat);
}

} // namespace

int32_t FindSatIndex(bool AtOrBeyond, double Pos) {
  int32_t i = 1;
  while (i <= Option->SatCount && Option->Sats[i].Position < Pos)
    ++i;
  if (i > Option->SatCount)
    i = 1;
  if (!AtOrBeyond)
    --i;
  if (i < 1)
    i = Option->SatCount;
  return i;
}

void TSatForm::FillSatList() {
  const QScopedValueRollback<bool> Guard(FFillingList, true);
  SatCheckListBox->clear();
  WorkList = ParseCommaText(Option->SelSats);

  const int32_t First = FindSatIndex(false, Option->WesternVisibility / 10.0);
  const int32_t Last = FindSatIndex(true, Option->EasternVisibility / 10.0);
  // Upwards from First to Last, wrapping from the last entry to the first.
  int32_t i = First;
  while (i > 0) {
    const TSatRec& Sat = Option->Sats[i];
    if (ListedInBands(Sat)) {
      auto* Item = new QListWidgetItem(ToQString(SatItemText(Sat)), SatCheckListBox);
      Item->setData(Qt::UserRole, i);
      Item->setCheckState(IndexOf(WorkList, IntToStr(Sat.ID)) >= 0 ? Qt::Checked : Qt::Unchecked);
    }
    if (i == Last)
      i = 0;
    else
      i = i < Option->SatCount ? i + 1 : 1;
  }
}
