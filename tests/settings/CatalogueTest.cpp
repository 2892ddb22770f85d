// The satellite catalogue: seeding of the built-in rows and reading of edited sections.
#include "SettingsFixture.h"
#include "settings/Options.h"

namespace {

using CatalogueTest = SettingsFixture;

// Index counts catalogue slots from 1. Position is in degrees east, so a row written as 1.0W is
// expected at 359.0.
struct TExpectedEntry {
  int Index;
  int32_t ID;
  std::string Name;
  double Position;
  bool Ku;
  bool C;
};

void ExpectEntry(const TOption& O, const TExpectedEntry& E) {
  SCOPED_TRACE("entry " + std::to_string(E.Index));
  // A fatal check leaves only this function, so an index past the last entry is reported before
  // Sats is read with it and the caller goes on.
  ASSERT_LE(E.Index, O.SatCount);
  const TSatRec& S = O.Sats[static_cast<size_t>(E.Index)];
  EXPECT_EQ(S.ID, E.ID);
  EXPECT_EQ(S.Name, E.Name);
  EXPECT_NEAR(S.Position, E.Position, 1e-9);
  EXPECT_EQ(S.Ku, E.Ku);
  EXPECT_EQ(S.C, E.C);
}

void ExpectSeeded(const TOption& O) {
  EXPECT_EQ(O.SatCount, 171);
  // Slot 0 is held as well, so 171 entries need 172 slots, and growth in steps of 20 gives 180.
  EXPECT_EQ(O.SatCapacity, 180);
  ASSERT_EQ(O.Sats.size(), 180u);
  // ID and position are checked separately because one does not follow from the other: 548 stands
  // at 54.85 and 3592 at 359.0.
  const TExpectedEntry Entries[] = {
      {1, 30, "Telecom 2A", 3.0, true, false},     {30, 548, "Intelsat 702", 54.85, true, false},
      {68, 1180, "Palapa B4", 118.0, false, false}, {93, 1800, "Intelsat 701", 180.0, true, true},
      {94, 1830, "Nss 5", 183.0, true, true},       {162, 3460, "Gorizont 37,44", 346.0, false, true},
      {171, 3592, "Thor 2,3", 359.0, true, false},
  };
  for (const TExpectedEntry& E : Entries) ExpectEntry(O, E);
  EXPECT_EQ(O.Sats[0].ID, 0);
  EXPECT_TRUE(O.Sats[0].Name.empty());
  // Strictly ascending IDs also rule out duplicates among the built-in rows.
  for (int I = 2; I <= O.SatCount; ++I) EXPECT_LT(O.Sats[I - 1].ID, O.Sats[I].ID) << "table order at " << I;
}

TEST_F(CatalogueTest, SeedsTheBuiltInRowsWhenTheSectionHasNoKey) {
  const std::pair<const char*, std::string> Starts[] = {
      {"no settings file", ""},
      {"no SatcoDX section", "[Settings]\r\nSRMargin=12\r\n"},
      {"a section without keys", "[SatcoDX]\r\n; only a comment\r\n[Settings]\r\nSRMargin=12\r\n"},
  };
  for (const auto& [Name, Start] : Starts) {
    SCOPED_TRACE(Name);
    // The rows seeded in the previous round would otherwise be read back and this start would not
    // be tested.
    DeleteFile(IniPath);
    if (!Start.empty()) WriteIni(Start);
    TOption O(ProgramFile);
    ExpectSeeded(O);
    if (!Start.empty()) {
      EXPECT_EQ(O.SRMargin, 12); // the settings beside it survive the seeding
    }
  }
  // The written rows as they stand, leading blank of a west position included.
  const std::string Text = IniText();
  EXPECT_NE(Text.find("\r\n3380= 21.5W;CKu;Nss 7\r\n"), std::string::npos);
  // With neither direction letter nor band, this row reads back as 118.0 with both bands off,
  // because the final 0 is taken for the letter.
  EXPECT_NE(Text.find("\r\n1180=118.0;;Palapa B4\r\n"), std::string::npos);
  // A seeded file is read as it stands at the next start.
  ExpectSeeded(TOption(ProgramFile));
}

struct TSectionCase {
  const char* Name;
  std::string Rows;                      // lines of section SatcoDX
  std::vector<TExpectedEntry> Expected;  // the whole catalogue
};

TEST_F(CatalogueTest, EditedSections) {
  const std::string Long(300, 'n');
  // Kept rows stay in file order and are numbered without gaps: after six dropped rows, key 0
  // lands in slot 1 and 0x1E, read as 30, in slot 2. Band names are case-sensitive, so cku sets
  // neither band. A row without any semicolon is dropped, while 1.0E;Ku with just one is kept with
  // no band and no name.
  const TSectionCase Cases[] = {
      {"three rows, out of position order, nothing added",
       "50=5.0E;Ku;B\r\n30=3.0E;Ku;A\r\n3590= 1.0W;CKu;C\r\n",
       {{1, 50, "B", 5.0, true, false}, {2, 30, "A", 3.0, true, false}, {3, 3590, "C", 359.0, true, true}}},
      {"every row dropped: no seeding", "abc=1.0E;Ku;X\r\n", {}},
      {"dropped rows leave no gap",
       "-5=1.0E;Ku;Negative\r\nxyz=1.0E;Ku;Not a number\r\n10=abcE;Ku;No position\r\n"
       "11=;Ku;Empty position\r\n12=1.0E\r\n13;=1.0E;Ku;Semicolon in key\r\n"
       "0=2.0E;Ku;Zero\r\n0x1E=3.0E;Ku;Hex\r\n",
       {{1, 0, "Zero", 2.0, true, false}, {2, 30, "Hex", 3.0, true, false}}},
      {"bands",
       "1=1.0E;CKu;a\r\n2=1.0E;KuC;b\r\n3=1.0E;Ku;c\r\n4=1.0E;C;d\r\n5=1.0E;cku;e\r\n6=1.0E;;f\r\n",
       {{1, 1, "a", 1.0, true, true}, {2, 2, "b", 1.0, true, true}, {3, 3, "c", 1.0, true, false},
        {4, 4, "d", 1.0, false, true}, {5, 5, "e", 1.0, false, false}, {6, 6, "f", 1.0, false, false}}},
      {"names",
       "1=1.0E;Ku;" + Long + "\r\n2=1.0E;Ku;A;B\r\n3=1.0E;Ku; Lead\r\n4=1.0E;Ku\r\n",
       {{1, 1, Long.substr(0, 255), 1.0, true, false}, {2, 2, "A;B", 1.0, true, false},
        {3, 3, " Lead", 1.0, true, false}, {4, 4, "", 1.0, false, false}}},
  };
  for (const TSectionCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteIni("[SatcoDX]\r\n" + C.Rows);
    const TOption O(ProgramFile);
    ASSERT_EQ(O.SatCount, static_cast<int32_t>(C.Expected.size()));
    for (const TExpectedEntry& E : C.Expected) ExpectEntry(O, E);
    // Seeding would have written this built-in name into the file, so its absence shows that even
    // a section of unusable rows counts as filled.
    EXPECT_EQ(IniText().find("Telecom 2A"), std::string::npos);
  }
}

TEST_F(CatalogueTest, CapacityGrowsAtTheTwentiethEntry) {
  // Because slot 0 takes a place, 19 rows fill 20 slots exactly and the 20th row needs a 21st,
  // which raises the capacity to 40.
  const std::pair<int, int32_t> Cases[] = {{0, 0}, {1, 20}, {19, 20}, {20, 40}, {39, 40}, {40, 60}};
  for (const auto& [Rows, Capacity] : Cases) {
    SCOPED_TRACE(std::to_string(Rows) + " rows");
    // The unreadable row keeps the case of 0 rows from being seeded with the built-in catalogue,
    // and takes no capacity itself.
    std::string Text = "[SatcoDX]\r\nbad=x\r\n";
    for (int I = 1; I <= Rows; ++I) Text += std::to_string(I) + "=1.0E;Ku;S\r\n";
    WriteIni(Text);
    const TOption O(ProgramFile);
    EXPECT_EQ(O.SatCount, Rows);
    EXPECT_EQ(O.SatCapacity, Capacity);
    EXPECT_EQ(O.Sats.size(), static_cast<size_t>(Capacity));
  }
}

} // namespace
