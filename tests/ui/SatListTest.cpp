// The satellite list: the visible arc of the built-in catalogue by limits and bands, its ticks
// from SelSats, and StoreSelSats.
#include <algorithm>
#include <QListWidget>
#include "tests/ui/MainWindowFixture.h"

namespace {

using SatListTest = MainWindowTest;

struct TFillCase {
  const char* Label;
  int32_t Western, Eastern;
  bool Ku, C;
  int Count;
  const char* First;
  const char* Last;
};

const TFillCase FillCases[] = {
    {"defaults", 1900, 1700, true, false, 144, "177.0 W - Nss 5 (Ku,C)", "174.0 E - Intelsat 804 (Ku,C)"},
    {"no band", 1900, 1700, false, false, 170, "177.0 W - Nss 5 (Ku,C)", "174.0 E - Intelsat 804 (Ku,C)"},
    {"both bands", 1900, 1700, true, true, 166, "177.0 W - Nss 5 (Ku,C)", "174.0 E - Intelsat 804 (Ku,C)"},
    {"C only", 1900, 1700, false, true, 96, "177.0 W - Nss 5 (Ku,C)", "174.0 E - Intelsat 804 (Ku,C)"},
    {"equal limits", 1900, 1900, true, false, 2, "177.0 W - Nss 5 (Ku,C)", "148.0 W - Echostar 1, 2 (Ku)"},
    {"narrow arc", 100, 300, true, false, 12, "7.0 E - Eutelsat W3A (Ku)", "30.5 E - Arabsat 2B (Ku,C)"},
    {"co-located at east limit", 1900, 230, true, false, -1, "177.0 W - Nss 5 (Ku,C)", "23.5 E - Astra 1D (Ku)"},
    {"whole catalogue wrapped", 1830, 1700, true, false, 145, "180.0 E - Intelsat 701 (Ku,C)",
     "174.0 E - Intelsat 804 (Ku,C)"},
};

TEST_F(SatListTest, FillFollowsLimitsAndBands) {
  for (const TFillCase& Case : FillCases) {
    SCOPED_TRACE(Case.Label);
    WriteSettings({{"Western Visibility", std::to_string(Case.Western)},
                   {"Eastern Visibility", std::to_string(Case.Eastern)},
                   {"Ku Band", Case.Ku ? "1" : "0"},
                   {"C Band", Case.C ? "1" : "0"}});
    MakeForm();
    const std::vector<std::string> Items = ItemTexts();
    ASSERT_FALSE(Items.empty());
    if (Case.Count >= 0) {
      EXPECT_EQ(static_cast<int>(Items.size()), Case.Count);
    }
    EXPECT_EQ(Items.front(), Case.First);
    EXPECT_EQ(Items.back(), Case.Last);
    EXPECT_EQ(Form->SatCheckListBox->currentRow(), -1);
    DestroyForm();
  }
}

TEST_F(SatListTest, ItemsCarryCatalogueIndexAndCrossZero) {
  MakeForm();
  const std::vector<std::string> Items = ItemTexts();
  const auto Thor = std::find(Items.begin(), Items.end(), "1.0 W - Thor 2,3 (Ku)");
  ASSERT_NE(Thor, Items.end());
  ASSERT_NE(Thor + 1, Items.end());
  EXPECT_EQ(*(Thor + 1), "3.0 E - Telecom 2A (Ku)");
  // The item of Telecom 2A carries its catalogue index (row 1), not its identifier (30).
  EXPECT_EQ(Form->SatCheckListBox->item(ItemRow("3.0 E - Telecom 2A (Ku)"))->data(Qt::UserRole).toInt(), 1);
  for (int n = 0; n < Form->SatCheckListBox->count(); ++n) {
    const int Index = Form->SatCheckListBox->item(n)->data(Qt::UserRole).toInt();
    ASSERT_GE(Index, 1);
    ASSERT_LE(Index, Option->SatCount);
  }
  EXPECT_EQ(ItemRow("180.0 E - Intelsat 701 (Ku,C)"), -1);
}

TEST_F(SatListTest, EntryWithoutBandIsListedOnlyWithoutBandChoice) {
  WriteSettings({{"Ku Band", "0"}, {"C Band", "0"}});
  MakeForm();
  EXPECT_GE(ItemRow("118.0 E - Palapa B4"), 0);
  DestroyForm();
  WriteSettings({});
  MakeForm();
  for (const std::string& Text : ItemTexts())
    EXPECT_EQ(Text.find("Palapa B4"), std::string::npos);
}

TEST_F(SatListTest, CoLocatedEntriesAtTheLimits) {
  // East limit 23.0 E: Astra 1D (first at 23.5 E) ends the list, Astra 3A beside it is left out.
  WriteSettings({{"Eastern Visibility", "230"}});
  MakeForm();
  EXPECT_EQ(ItemRow("23.5 E - Astra 3A (Ku)"), -1);
  DestroyForm();
  // West limit 23.6 E: of the two entries short of it, only the later (Astra 3A) starts the list.
  WriteSettings({{"Western Visibility", "236"}, {"Eastern Visibility", "300"}});
  MakeForm();
  ASSERT_FALSE(ItemTexts().empty());
  EXPECT_EQ(ItemTexts().front(), "23.5 E - Astra 3A (Ku)");
  EXPECT_EQ(ItemRow("23.5 E - Astra 1D (Ku)"), -1);
}

TEST_F(SatListTest, OwnCatalogues) {
  const struct {
    const char* Label;
    std::vector<std::string> Rows;
    std::vector<std::string> Items;
  } Cases[] = {
      {"one entry whatever the limits", {"500=50.0E;Ku;Lonely"}, {"50.0 E - Lonely (Ku)"}},
      {"one entry outside the bands", {"500=50.0E;;Lonely"}, {}},
      {"no readable row", {"abc=50.0E;Ku;Lost"}, {}},
      {"suffixes", {"10=1.0E;CKu;Both", "20=2.0E;C;Conly", "30=3.0E;Ku;Kuonly"},
       {"3.0 E - Kuonly (Ku)", "1.0 E - Both (Ku,C)", "2.0 E - Conly (C)"}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Label);
    // West past the last entry, east at the second: the walk wraps from the last entry to the first.
    WriteSettings({{"Western Visibility", "35"}, {"Eastern Visibility", "20"}, {"C Band", "1"}}, Case.Rows);
    MakeForm();
    EXPECT_EQ(ItemTexts(), Case.Items);
    DestroyForm();
  }
}

TEST_F(SatListTest, SelSatsTicks) {
  const struct {
    const char* SelSats;
    std::vector<std::string> Ticked;
  } Cases[] = {
      {"192,235,", {"19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)", "23.5 E - Astra 3A (Ku)"}},
      {"192, 235", {"19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)", "23.5 E - Astra 3A (Ku)"}},
      {"192 235", {"19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)", "23.5 E - Astra 3A (Ku)"}},
      {"0192", {}},
      {"x,,", {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.SelSats);
    WriteSettings({{"SelSats", Case.SelSats}});
    MakeForm();
    EXPECT_EQ(CheckedTexts(), Case.Ticked);
    DestroyForm();
  }
}

TEST_F(SatListTest, StoreSelSatsWritesTickedIdentifiersInListOrder) {
  MakeForm();
  Option->SelSats = "junk";
  Form->StoreSelSats();
  EXPECT_EQ(Option->SelSats, "");

  Tick("1.0 W - Thor 2,3 (Ku)");
  Tick("3.0 E - Telecom 2A (Ku)");
  Tick("19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)");
  Form->StoreSelSats();
  // Thor 2,3 (3592) lies west of 0 and so comes first in the list.
  EXPECT_EQ(Option->SelSats, "3592,30,192,");
}

TEST_F(SatListTest, RefillRestoresStoredTicksAndDropsUnlistedOnStore) {
  WriteSettings({{"SelSats", "192,1830,"}});
  MakeForm();
  Tick("3.0 E - Telecom 2A (Ku)");
  // A refill shows the stored ticks, not those on screen.
  Form->FillSatList();
  EXPECT_EQ(CheckedTexts(), (std::vector<std::string>{"177.0 W - Nss 5 (Ku,C)", "19.2 E - Astra 1C,1E,1F,1G,1H,2C (Ku)"}));
  EXPECT_EQ(Form->SatCheckListBox->currentRow(), -1);

  // Narrower limits leave Nss 5 out: it stays in SelSats until the next store, which drops it.
  Option->WesternVisibility = 100;
  Option->EasternVisibility = 300;
  Form->FillSatList();
  EXPECT_EQ(Option->SelSats, "192,1830,");
  Form->StoreSelSats();
  EXPECT_EQ(Option->SelSats, "192,");
}

TEST_F(SatListTest, RefillDoesNotLoadASatellite) {
  MakeForm();
  Form->SatCheckListBox->setCurrentRow(3);
  const std::string CaptionAfterPick = Form->Caption();
  Http.ClearRequests();
  Form->FillSatList();
  EXPECT_EQ(Form->Caption(), CaptionAfterPick);
  EXPECT_TRUE(Http.Requests().empty());
}

} // namespace
