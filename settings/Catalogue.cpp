/*
 * Fills the satellite list of TOption from one section of the settings file, and seeds that
 * section from a built-in table when it holds no lines. Loading reads the section as raw
 * "key=position;bands;name" lines, has each one parsed into a TSatRec and appends the rows that
 * parse. The built-in rows take the same way: they are written to the section first and then read
 * back, so that there is a single parser for defaults and edited rows. Rows that cannot be used
 * are skipped without a message.
 */
#include <utility>
#include <vector>
#include "settings/Options.h"

namespace {
// Reading and seeding must use the same name. With another name here an existing section would no
// longer be found, and the defaults would be written under the new one.
const std::string CatalogueSection = "SatcoDX";
constexpr int32_t CapacityStep = 20;
// Counted in bytes; a longer name is cut without notice.
constexpr size_t MaxNameLength = 255;

// One built-in row in the form the section stores it, so a change of the text layout must be made
// here and in ParseCatalogueLine together.
struct TDefaultRow {
  // Becomes TSatRec::ID after the round trip through the file. Western positions count on from 360
  // degrees in tenths: 129.0W gives 3600 - 1290 = 2310. Satellites at one position still need keys
  // of their own, as 330 and 331 at 33.0E, so the position cannot be worked back from the key.
  int32_t Key;
  // The bands may be empty, as in "21.0E;;Afristar", but both semicolons must be there or the name
  // is lost.
  const char* Value; // position text;bands text;name
};

// The built-in satellites, ascending by position; keys ascend strictly.
const TDefaultRow DefaultRows[] = {
    {30, "3.0E;Ku;Telecom 2A"},
    {50, "5.0E;Ku;Sirius 2,3"},
    {70, "7.0E;Ku;Eutelsat W3A"},
    {100, "10.0E;Ku;Eutelsat W1"},
    {130, "13.0E;Ku;Hotbird 1,2,3,4,6"},
    {160, "16.0E;Ku;Eutelsat W2"},
    {192, "19.2E;Ku;Astra 1C,1E,1F,1G,1H,2C"},
    {210, "21.0E;;Afristar"},
    {215, "21.5E;Ku;Eutelsat W6"},
    {230, "23.5E;Ku;Astra 1D"},
    {235, "23.5E;Ku;Astra 3A"},
    {260, "26.0E;CKu;Arabsat 2A,2C,2D,3A"},
    {282, "28.2E;Ku;Astra 2A,2B,2D"},
    {285, "28.5E;Ku;Eurobird 1"},
    {305, "30.5E;CKu;Arabsat 2B"},
    {313, "31.3E;Ku;Turksat 1B"},
    {330, "33.0E;Ku;Eurobird 3"},
    {331, "33.0E;CKu;Intelsat 802"},
    {360, "36.0E;Ku;Eutelsat Sesat,W4"},
    {380, "38.0E;C;Paksat 1"},
    {390, "39.0E;Ku;Hellas Sat 2"},
    {400, "40.0E;CKu;Express Am1"},
    {420, "42.0E;Ku;Turksat 1C"},
    {421, "42.0E;Ku;Eurasiasat 1"},
    {425, "42.5E;Ku;Newsat 1"},
    {450, "45.0E;Ku;Panamsat 12"},
    {480, "48.0E;Ku;Eutelsat Ii-F2"},
    {490, "49.0E;C;Yamal 202"},
    {531, "53.0E;Ku;Express Am22/Sesat 2"},
    {548, "54.85E;Ku;Intelsat 702"},
    {550, "55.0E;C;Insat 3E"},
    {560, "56.0E;Ku;Bonum 1"},
    {570, "57.0E;CKu;Nss 703"},
    {600, "60.0E;CKu;Intelsat 904"},
    {620, "62.0E;CKu;Intelsat 902"},
    {640, "64.0E;C;Intelsat 906"},
    {660, "66.0E;C;Intelsat 704"},
    {685, "68.5E;CKu;Panamsat 7,10"},
    {705, "70.5E;Ku;Eutelsat W5"},
    {720, "72.0E;CKu;Panamsat 4"},
    {740, "74.0E;C;Insat 3C"},
    {741, "74.0E;C;Edusat"},
    {750, "75.0E;CKu;Lmi 1"},
    {765, "76.5E;CKu;Telstar 10/Apstar Iir"},
    {785, "78.5E;CKu;Thaicom 2,3"},
    {800, "80.0E;CKu;Express 6A,Am2"},
    {830, "83.0E;CKu;Insat 2E,3B"},
    {850, "85.0E;Ku;Intelsat 709"},
    {875, "87.5E;CKu;Chinastar 1"},
    {880, "88.0E;CKu;St 1"},
    {900, "90.0E;CKu;Yamal 102,201"},
    {915, "91.5E;CKu;Measat 1"},
    {935, "93.5E;CKu;Insat 3A"},
    {950, "95.0E;Ku;Nss 6"},
    {965, "96.5E;CKu;Express Am11"},
    {1005, "100.5E;CKu;Asiasat 2"},
    {1050, "105.0E;;Asiastar"},
    {1055, "105.5E;CKu;Asiasat 3S"},
    {1077, "107.7E;;Cakrawarta 1"},
    {1080, "108.0E;CKu;Telkom 1"},
    {1082, "108.2E;CKu;Aap 1"},
    {1100, "110.0E;Ku;Bsat 1A,2A"},
    {1101, "110.0E;Ku;Jcsat 110"},
    {1105, "110.5E;CKu;Sinosat 1"},
    {1130, "113.0E;CKu;Palapa C2"},
    {1131, "113.0E;Ku;Koreasat 2"},
    {1160, "116.0E;Ku;Koreasat 3"},
    {1180, "118.0;;Palapa B4"},
    {1200, "120.0E;CKu;Thaicom 1A"},
    {1220, "122.0E;CKu;Asiasat 4"},
    {1240, "124.0E;Ku;Jcsat 4A"},
    {1280, "128.0E;CKu;Jcsat 3"},
    {1320, "132.0E;Ku;N-Star A"},
    {1340, "134.0E;C;Apstar 6"},
    {1360, "136.0E;Ku;N-Star B"},
    {1380, "138.0E;CKu;Apstar V/Telstar 18"},
    {1400, "140.0E;CKu;Gorizont 31,Express Am3"},
    {1440, "144.0E;Ku;Superbird C"},
    {1450, "145.0E;CKu;Gorizont 33"},
    {1460, "146.0E;CKu;Agila 2"},
    {1480, "148.0E;CKu;Measat 2"},
    {1500, "150.0E;Ku;Jcsat 1B"},
    {1520, "152.0E;Ku;Optus B3"},
    {1540, "154.0E;CKu;Jcsat 2A"},
    {1560, "156.0E;Ku;Optus C1"},
    {1580, "158.0E;Ku;Superbird A2"},
    {1600, "160.0E;Ku;Optus B1"},
    {1620, "162.0E;Ku;Superbird B2"},
    {1640, "164.0E;Ku;Optus A3"},
    {1660, "166.0E;CKu;Panamsat 8"},
    {1690, "169.0E;CKu;Panamsat 2"},
    {1740, "174.0E;CKu;Intelsat 804"},
    {1800, "180.0E;CKu;Intelsat 701"},
    {1830, " 177.0W;CKu;Nss 5"},
    {2120, " 148.0W;Ku;Echostar 1, 2"},
    {2210, " 139.0W;C;Amc 8"},
    {2230, " 137.0W;C;Amc 7"},
    {2250, " 135.0W;C;Amc 10"},
    {2270, " 133.0W;C;Galaxy 1R"},
    {2290, " 131.0W;C;Amc 11"},
    {2310, " 129.0W;CKu;Intelsat Americas 7"},
    {2330, " 127.0W;CKu;Galaxy 13/Horizons 1"},
    {2350, " 125.0W;C;Galaxy 12"},
    {2370, " 123.0W;CKu;Galaxy 10R"},
    {2390, " 121.0W;CKu;Echostar 9"},
    {2391, " 121.0W;CKu;Intelsat Americas 13"},
    {2410, " 119.0W;Ku;Echostar 7"},
    {2412, " 119.0W;Ku;Directv 7S"},
    {2413, " 118.7W;CKu;Anik E1"},
    {2432, " 116.8W;CKu;Satmex 5"},
    {2470, " 113.0W;C;Solidaridad 2"},
    {2489, " 111.1W;CKu;Anik E2"},
    {2500, " 110.0W;Ku;Echostar 6, 8"},
    {2502, " 110.0W;Ku;Directv 6"},
    {2527, " 107.3W;CKu;Anik F1"},
    {2550, " 105.0W;Ku;Amc 15"},
    {2570, " 103.0W;CKu;Amc 1"},
    {2590, " 101.0W;CKu;Amc 4"},
    {2591, " 101.0W;Ku;Directv 1R,2,3"},
    {2610, " 99.0W;CKu;Galaxy 4R"},
    {2630, " 97.0W;CKu;Intelsat Americas 5"},
    {2650, " 95.0W;CKu;Galaxy 3C"},
    {2670, " 93.0W;CKu;Intelsat Americas 6"},
    {2680, " 92.0W;C;Brasilsat 4"},
    {2690, " 91.0W;CKu;Galaxy 11"},
    {2691, " 91.0W;Ku;Nimiq 1"},
    {2710, " 89.0W;Ku;Intelsat Americas 8"},
    {2730, " 87.0W;CKu;Amc 3"},
    {2750, " 85.0W;CKu;Amc 16"},
    {2760, " 84.0W;C;Brasilsat B3"},
    {2770, " 83.0W;Ku;Amc 9"},
    {2780, " 82.0W;Ku;Nimiq 2"},
    {2810, " 79.0W;Ku;Amc 5"},
    {2860, " 74.0W;Ku;Sbs 6"},
    {2861, " 74.0W;Ku;Galaxy 3R"},
    {2880, " 72.0W;CKu;Amc 6"},
    {2882, " 72.0W;Ku;Nahuel 1A"},
    {2900, " 70.0W;C;Brasilsat B1"},
    {2950, " 65.0W;C;Brasilsat B2"},
    {2970, " 63.0W;Ku;Estrela Do Sul 1"},
    {2985, " 61.5W;Ku;Echostar 3"},
    {2986, " 61.5W;Ku;Rainbow 1"},
    {2990, " 61.0W;CKu;Amazonas"},
    {3020, " 58.0W;CKu;Panamsat 9"},
    {3045, " 55.5W;C;Intelsat 805"},
    {3070, " 53.0W;CKu;Intelsat 707"},
    {3100, " 50.0W;CKu;Intelsat 705"},
    {3150, " 45.0W;CKu;Panamsat 1R"},
    {3170, " 43.0W;CKu;Panamsat 3R,6,6B"},
    {3195, " 40.5W;CKu;Nss 806"},
    {3225, " 37.5W;Ku;Telstar 11"},
    {3226, " 37.5W;C;Amc 12/Astra 4A"},
    {3255, " 34.5W;CKu;Intelsat 903"},
    {3285, " 31.5W;CKu;Intelsat 801"},
    {3300, " 30.0W;Ku;Hispasat 1B,1C,1D"},
    {3325, " 27.5W;CKu;Intelsat 907"},
    {3355, " 24.5W;CKu;Intelsat 905"},
    {3380, " 21.5W;CKu;Nss 7"},
    {3400, " 20.0W;Ku;Intelsat 603"},
    {3420, " 18.0W;Ku;Intelsat 901"},
    {3450, " 15.0W;Ku;Telstar 12"},
    {3460, "14.0W;C;Gorizont 37,44"},
    {3475, " 12.5W;Ku;Atlantic Bird 1"},
    {3490, " 11.0W;CKu;Express 3A"},
    {3520, " 8.0W;CKu;Telecom 2D"},
    {3521, " 8.0W;Ku;Atlantic Bird 2"},
    {3530, " 7.0W;Ku;Nilesat 101,102"},
    {3550, " 5.0W;CKu;Atlantic Bird 3"},
    {3560, " 4.0W;Ku;Amos 1,2"},
    {3590, " 1.0W;CKu;Intelsat 10_02"},
    {3592, " 1.0W;Ku;Thor 2,3"},
};

// One catalogue row "key=position;bands;name". False when the row gives no entry.
bool ParseCatalogueLine(const std::string& Line, TSatRec& Rec) {
  const size_t Eq = Line.find('=');
  const size_t First = Line.find(';');
  // Without a first semicolon there is no second either, so the later tests of Second alone cover
  // both cases. In "130=13.0E;Ku;Hotbird 1" Eq is 3, First is 9 and Second is 12.
  const size_t Second = First == std::string::npos ? std::string::npos : Line.find(';', First + 1);

  // Without "=" the key text is empty and the ID becomes -1, which the final test rejects. A blank
  // between the key and "=" has the same result, since the conversion allows nothing after the
  // digits.
  Rec.ID = StrToIntDef(std::string_view(Line).substr(0, Eq == std::string::npos ? 0 : Eq), -1);

  // Empty when there is no ";" or the first one lies in the key; ParsePosition reads that as unreadable.
  std::string PositionText;
  // The order test also protects the length below: with First before Eq the unsigned subtraction
  // would wrap and take in the rest of the line.
  if (Eq != std::string::npos && First != std::string::npos && First > Eq)
    PositionText = Line.substr(Eq + 1, First - Eq - 1);
  Rec.Position = ParsePosition(PositionText);

  const std::string Bands =
      Second == std::string::npos ? std::string() : Line.substr(First + 1, Second - First - 1);
  // Both searches respect case and are independent: "CKu" sets both flags, "Ku" only this one, and
  // an empty part neither. A row without any band is still accepted.
  Rec.Ku = Bands.find("Ku") != std::string::npos;
  Rec.C = Bands.find('C') != std::string::npos;

  // A row without a second ";" has no name part.
  Rec.Name = Second == std::string::npos ? std::string() : Line.substr(Second + 1, MaxNameLength);

  // Key 0 is valid. Rec has been filled in by now even when the result is false, so the caller
  // must drop it then.
  return Rec.ID >= 0 && Rec.Position > UnreadablePosition;
}
} // namespace

// Only writes the section; the list in memory stays as it is until LoadCatalogue reads the rows
// back.
void TOption::WriteDefaultCatalogue() {
  // One replace of the file: a failure leaves the section as empty as before, to be seeded next time.
  std::vector<std::pair<std::string, std::string>> Pairs;
  Pairs.reserve(std::size(DefaultRows));
  for (const TDefaultRow& Row : DefaultRows) Pairs.emplace_back(IntToStr(Row.Key), Row.Value);
  WriteStrings(CatalogueSection, Pairs);
}

// Appends to the list as it stands: neither SatCount nor Sats is reset here, so a second call
// would add the rows again. Entries keep the order of the lines, and equal keys are not merged.
void TOption::LoadCatalogue() {
  TStringList Lines;
  ReadSectionValues(CatalogueSection, Lines);
  // Tests the raw lines, not the parsed entries: a section that holds nothing but unusable rows is
  // left alone and yields no satellites, instead of being overwritten with the defaults.
  if (Lines.empty()) {
    WriteDefaultCatalogue();
    ReadSectionValues(CatalogueSection, Lines);
  }
  for (const std::string& Line : Lines) {
    TSatRec Rec{};
    // Skipped before the count moves, so a bad row leaves no gap in Sats.
    if (!ParseCatalogueLine(Line, Rec)) continue;
    // Raised before the store, so SatCount is the index of the newest entry and not one past it.
    ++SatCount;
    // The index must stay below SatCapacity. At a capacity of 20, index 20 raises it to 40; one
    // step is enough because the count grows by one at a time.
    if (SatCount >= SatCapacity) {
      SatCapacity += CapacityStep;
      Sats.resize(static_cast<size_t>(SatCapacity), TSatRec{});
    }
    Sats[static_cast<size_t>(SatCount)] = std::move(Rec);
  }
}
