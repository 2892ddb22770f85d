// SatcoDX data lines: the columns, the codes, short lines, validity and the transponder keys.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <sstream>
#include "FetcherEnv.h"
#include "platform/StringList.h"
#include "settings/Options.h"
#include "tests/support/KeyFrequencies.h"

// The lookup takes the four characters as they are, with no trimming and no change of case.
TEST(StrToModeTest, NamesFifteenModesExactly) {
  // The position in this array is the expected code, so the order matters: "MPG2" stands at index
  // 9, the Ch.Mode that the full-line test expects.
  const char* const Texts[] = {"422_", "ADR_", "BMAC", "D2MC", "DIC1", "DIC2", "ISDB", "MPG1",
                               "MP15", "MPG2", "MPG4", "MUSE", "NTSC", "PAL_", "SECM"};
  for (int Code = 0; Code < 15; ++Code)
    EXPECT_EQ(StrToMode(Texts[Code]), Code) << Texts[Code];
  // Near misses: wrong case, a blank for the underscore, one character too few or too many,
  // nothing at all. They share code 15, one past the last known mode.
  for (const char* Other : {"mpg2", "PAL ", "MPG", "MPG2 ", "", "XXXX"})
    EXPECT_EQ(StrToMode(Other), 15) << "'" << Other << "'";
}

// Gives the tests two ways in: Parse reads a single line into Tp and Ch without touching the
// fetcher's tables, ParseAll fills Transponders and Channels from many lines.
class SatcoDXParserTest : public FetcherEnv {
protected:
  void Parse(const std::string& Line) {
    // Both records start fresh, so a value left from the previous case of a loop cannot pass for
    // one read from this line.
    Tp = TTpRec{};
    Ch = TChRec{};
    Fetcher->ParseLine(Line, Tp, Ch);
  }
  void ParseAll(const std::vector<std::string>& Lines) {
    Fetcher->Lines = Lines;
    Fetcher->ParseLines();
  }
  TTpRec Tp{};
  TChRec Ch{};
};

TEST_F(SatcoDXParserTest, ReadsEveryColumnOfAFullLine) {
  TSdxFields F;
  // An underscore in place of the blank shows that the name keeps it, while the coverage
  // "AST_1___" below loses its underscores and becomes "AST 1".
  F.NameHead = "Das_Erst";
  Parse(SdxLine(F));
  EXPECT_EQ(Tp.SatName.str(), "Test_Sat 1") << "underscores stay in the satellite name";
  EXPECT_EQ(Ch.ChType, 1);
  EXPECT_EQ(Ch.Mode, 9);
  EXPECT_EQ(Tp.Frequency, 11303000);
  // The polarisation character is mapped, not converted: "1" gives code 0 and "0" gives code 1.
  EXPECT_EQ(Tp.Pol, 0);
  EXPECT_EQ(Ch.Name.str(), "Das_Erste HD") << "pieces joined, underscores stay";
  EXPECT_EQ(Tp.Position, 192);
  EXPECT_EQ(Tp.Coverage.str(), "AST 1");
  EXPECT_EQ(Ch.Extra1.str(), "X 1");
  EXPECT_EQ(Ch.Extra2.str(), "Y");
  EXPECT_EQ(Tp.SymbolRate, 22000);
  EXPECT_EQ(Tp.FEC, 3);
  EXPECT_EQ(Ch.VPID.str(), "0101");
  EXPECT_EQ(Ch.APID.str(), "0102");
  EXPECT_EQ(Ch.PCR.str(), "0103");
  EXPECT_EQ(Ch.SID.str(), "10301");
  EXPECT_EQ(Tp.NID.str(), "00001");
  EXPECT_EQ(Tp.TID.str(), "01019");
  EXPECT_EQ(Ch.Language.str(), "deu");
  EXPECT_EQ(Ch.Country.str(), "at");
  EXPECT_EQ(Ch.Crypt.str(), "LCKD");
  // ParseLine sees one line by itself, so no transponder is linked yet; ParseLines sets the index.
  EXPECT_EQ(Ch.TPNr, -1);
  EXPECT_TRUE(Tp.Key.empty()) << "the line reader leaves the key alone";
}

// The head is padded to its eight columns before the tail is added: "ORF1" with four blanks, then
// "  HD", makes six blanks in the middle.
TEST_F(SatcoDXParserTest, BlanksBetweenTheNamePiecesRemain) {
  TSdxFields F;
  F.NameHead = "ORF1";
  F.NameTail = "  HD";
  Parse(SdxLine(F));
  EXPECT_EQ(Ch.Name.str(), "ORF1      HD");
}

TEST_F(SatcoDXParserTest, MapsTheOneCharacterCodes) {
  struct TCase {
    char C;
    uint8_t Type, Pol, FEC;
  };
  // The same character goes into three columns, and each column has its own code for what it
  // doesn't know: type 4, polarisation 3, FEC 0. So '5' gives 4, 3 and 4, where the last 4 is a
  // real FEC code.
  const TCase Cases[] = {
      {'T', 1, 3, 0}, {'R', 2, 3, 0}, {'D', 130, 3, 0}, {'t', 4, 3, 0}, {' ', 4, 3, 0},
      {'0', 4, 1, 0}, {'1', 4, 0, 1}, {'2', 4, 2, 2},   {'3', 4, 3, 3}, {'4', 4, 3, 0},
      {'5', 4, 3, 4}, {'6', 4, 3, 0}, {'7', 4, 3, 5},   {'8', 4, 3, 6}, {'9', 4, 3, 0},
  };
  for (const TCase& C : Cases) {
    TSdxFields F;
    F.Type = F.Pol = F.FEC = std::string(1, C.C);
    Parse(SdxLine(F));
    EXPECT_EQ(Ch.ChType, C.Type) << "'" << C.C << "'";
    EXPECT_EQ(Tp.Pol, C.Pol) << "'" << C.C << "'";
    EXPECT_EQ(Tp.FEC, C.FEC) << "'" << C.C << "'";
  }
}

TEST_F(SatcoDXParserTest, ReadsTheNumberColumns) {
  struct TCase {
    const char* Frequency;
    const char* Position;
    const char* SymbolRate;
    int32_t ExpectFrequency, ExpectPosition, ExpectSymbolRate;
  };
  // A column that holds no whole number gives -1, while a minus sign is accepted, as the rate
  // -2750 shows. Of the three columns, the symbol rate alone is trimmed behind: " 275 " gives 275,
  // but "192 " fails as a position.
  const TCase Cases[] = {
      {"011303000", "0192", "22000", 11303000, 192, 22000},
      {"   113030", " 192", " 2750", 113030, 192, 2750},  // blanks ahead are skipped
      {"11303000 ", "192 ", " 275 ", -1, -1, 275},       // a blank behind fails, trimmed rate not
      {"    abc  ", "    ", "     ", -1, -1, -1},
      {"-00000001", "-001", "-2750", -1, -1, -2750},
      {"$00AC7D38", "x0C0", "00000", 11304248, 192, 0},  // hexadecimal is a whole number too
  };
  for (const TCase& C : Cases) {
    TSdxFields F;
    F.Frequency = C.Frequency;
    F.Position = C.Position;
    F.SymbolRate = C.SymbolRate;
    Parse(SdxLine(F));
    EXPECT_EQ(Tp.Frequency, C.ExpectFrequency) << "'" << C.Frequency << "'";
    EXPECT_EQ(Tp.Position, C.ExpectPosition) << "'" << C.Position << "'";
    EXPECT_EQ(Tp.SymbolRate, C.ExpectSymbolRate) << "'" << C.SymbolRate << "'";
  }
}

TEST_F(SatcoDXParserTest, CleanedColumnsAgreeWithCleanName) {
  for (const char* Text : {"ASTRA_1C", "__AB____", "_", "A_B", "  _x_ ", "\t_a\x01", "________"}) {
    TSdxFields F;
    F.Coverage = Text;
    Parse(SdxLine(F));
    // The expected text goes through the same cut and padding to eight columns as in SdxLine, so
    // CleanName gets exactly the characters that the parser finds in the line.
    std::string Column = std::string(Text).substr(0, 8);
    Column.resize(8, ' ');
    EXPECT_EQ(Tp.Coverage.str(), CleanName(Column)) << "'" << Text << "'";
  }
}

TEST_F(SatcoDXParserTest, ShortLinesReadWhatTheyHold) {
  const std::string Full = SdxLine(TSdxFields{});
  // The symbol rate fills columns 70 to 74, so 69 characters end right before it.
  Parse(Full.substr(0, 69));
  EXPECT_EQ(Tp.SymbolRate, -1) << "no symbol rate before column 70";

  // Three of the five rate columns are there, and "275" still reads as a number. What lies behind
  // the end comes out empty, or as the code for unknown.
  std::string Short = Full.substr(0, 69) + "275"; // 72 characters
  Parse(Short);
  EXPECT_EQ(Tp.Frequency, 11303000);
  EXPECT_EQ(Tp.SymbolRate, 275);
  EXPECT_EQ(Tp.FEC, 0);
  EXPECT_TRUE(Tp.NID.empty());
  EXPECT_TRUE(Tp.TID.empty());
  EXPECT_TRUE(Ch.VPID.empty());
  EXPECT_TRUE(Ch.Crypt.empty());
  EXPECT_TRUE(Ch.Country.empty());
  EXPECT_EQ(Ch.Name.str(), "Das Erst") << "the second piece lies beyond the line";

  Parse(Full.substr(0, 42)); // ends before the polarisation column
  EXPECT_EQ(Tp.Pol, 3);
  // The name starts in column 11, so 18 characters leave eight of its ten: "Test_Sat". Type and
  // mode lie beyond the end and get their codes for unknown, 4 and 15.
  Parse(Full.substr(0, 18)); // the satellite name column cut short
  EXPECT_EQ(Ch.ChType, 4);
  EXPECT_EQ(Ch.Mode, 15);
  EXPECT_EQ(Tp.SatName.str(), "Test_Sat");
  Parse("");
  EXPECT_EQ(Tp.Frequency, -1);
}

TEST_F(SatcoDXParserTest, SkipsInvalidLines) {
  TSdxFields ZeroFrequency, NegativeRate;
  ZeroFrequency.Frequency = "000000000";
  NegativeRate.SymbolRate = "-2750";
  const std::string Valid = SdxLine(TSdxFields{});
  // A line counts when it has a usable frequency and symbol rate. Here the frequency is missing or
  // zero, or the rate is negative or, at 69 characters, missing and so -1.
  ParseAll({"", SdxLine(ZeroFrequency), SdxLine(NegativeRate), Valid.substr(0, 69), "   "});
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_EQ(Fetcher->ChCount, 0);

  ParseAll({"", "", ""});
  EXPECT_EQ(Fetcher->ChCount, 0);
}

TEST_F(SatcoDXParserTest, OneTransponderPerFrequencyAndPolarisation) {
  TSdxFields First, SameKey, OtherPol, Circular, Blank, LeadingBlanks;
  // Rate, satellite name and channel name differ from the first line, but none of them is part of
  // the key, so this line adds a channel and no transponder.
  SameKey.SymbolRate = "27500";
  SameKey.SatName = "Other Sat";
  SameKey.NameHead = "Second";
  OtherPol.Pol = "0";
  Circular.Frequency = "012000000";
  Circular.Pol = "3";
  Blank.Frequency = "012000000";
  // A blank maps to polarisation code 3, just as "3" does, so this line shares the key 12000000_3
  // with the one before.
  Blank.Pol = " ";
  // The key is built from the number and not from the column text, so both spellings of 11303000
  // meet in one transponder.
  LeadingBlanks.Frequency = " 11303000"; // a blank in place of the leading zero
  ParseAll({SdxLine(First), SdxLine(SameKey), SdxLine(OtherPol), SdxLine(Circular),
            SdxLine(Blank), SdxLine(LeadingBlanks)});

  ASSERT_EQ(Fetcher->TpCount, 3);
  ASSERT_EQ(Fetcher->ChCount, 6);
  // Both tables count from 1: the first entry is at index 1 and the last at the count.
  const auto& T = Fetcher->Transponders;
  EXPECT_EQ(T[1].Key.str(), "11303000_0");
  EXPECT_EQ(T[1].SymbolRate, 22000) << "the first line of a key gives the transponder";
  EXPECT_EQ(T[1].SatName.str(), "Test_Sat 1");
  EXPECT_EQ(T[2].Key.str(), "11303000_1");
  EXPECT_EQ(T[2].Pol, 1);
  EXPECT_EQ(T[3].Key.str(), "12000000_3");
  const int32_t TPNr[] = {1, 1, 2, 3, 3, 1};
  for (int K = 0; K < 6; ++K)
    EXPECT_EQ(Fetcher->Channels[K + 1].TPNr, TPNr[K]) << "channel " << K + 1;
  // The channel keeps its own name although its transponder came from another line; "Second" is
  // padded to eight columns before "e HD".
  EXPECT_EQ(Fetcher->Channels[2].Name.str(), "Second  e HD");
}

namespace {
std::vector<std::string> RealLines(const std::string& Name) {
  // Binary mode hands over the bytes as stored, which matters for the umlauts in two different
  // encodings.
  std::ifstream In(std::string(QUILLORN_REALDATA_DIR) + "/" + Name, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return SplitLines(Text.str());
}
} // namespace

TEST_F(SatcoDXParserTest, ReadsTheRealRecordVariants) {
  struct TCase {
    const char* File;
    std::size_t Lines;
    int32_t Transponders;
    const char* FirstKey;
    const char* TenthName;
    uint8_t TenthFEC;
    const char* LastSID;
    const char* LastCrypt;
  };
  // The first name holds its umlaut as one byte, the second as two. Both are expected unchanged,
  // so the parser must not convert the encoding.
  const TCase Cases[] = {
      {"satcodx103_silva_schneider_excerpt.sdx", 35, 16, "11303000_0", "SAT.1 Gold \xD6sterreic",
       0, "00170", ""},
      {"satcodx105_telefunken_excerpt.sdx", 43, 8, "11493000_0", "WDR HD D\xC3\xBCsseldorf", 3,
       "61205", "LCKD"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.File);
    const std::vector<std::string> Lines = RealLines(C.File);
    ASSERT_EQ(Lines.size(), C.Lines);
    // A negative identifier empties the tables and loads nothing, so the counts of each file start
    // from zero.
    Fetcher->LoadSatellite(-1);
    ParseAll(Lines);
    EXPECT_EQ(Fetcher->TpCount, C.Transponders);
    EXPECT_EQ(Fetcher->ChCount, static_cast<int32_t>(C.Lines)) << "every real line is valid";
    const TTpRec& First = Fetcher->Transponders[1];
    EXPECT_EQ(First.Key.str(), C.FirstKey);
    EXPECT_EQ(First.SatName.str(), "Astra 1 (19.2E)");
    EXPECT_EQ(First.Position, 192);
    EXPECT_EQ(First.NID.str(), "00001");
    const TChRec& Tenth = Fetcher->Channels[10];
    EXPECT_EQ(Tenth.Name.str(), C.TenthName);
    // The FEC belongs to the transponder, so it is reached through the channel's index.
    EXPECT_EQ(Fetcher->Transponders[Tenth.TPNr].FEC, C.TenthFEC);
    EXPECT_TRUE(Tenth.VPID.empty()) << "underscores only";
    const TChRec& Last = Fetcher->Channels[Fetcher->ChCount];
    EXPECT_EQ(Last.SID.str(), C.LastSID);
    EXPECT_EQ(Last.Crypt.str(), C.LastCrypt);
    // Each channel must point at an existing entry, or a lookup such as the one for the tenth FEC
    // would leave the table.
    for (int32_t K = 1; K <= Fetcher->ChCount; ++K) {
      const TChRec& Ch = Fetcher->Channels[K];
      ASSERT_GE(Ch.TPNr, 1);
      ASSERT_LE(Ch.TPNr, Fetcher->TpCount);
    }
  }
}

TEST_F(SatcoDXParserTest, ShortLinesCutInsideAColumn) {
  const std::string Full = SdxLine(TSdxFields{});
  struct TCase {
    std::size_t Length;
    int32_t Frequency, Position;
    const char *Name, *Coverage, *Crypt;
  };
  // The lengths cut in the middle of columns. With 38 characters the frequency is "01130", so
  // 1130; with 53 the position is "01", so 1; with 113 the crypt column keeps "LC". With 117 the
  // name tail is "e " and its blank is trimmed.
  const TCase Cases[] = {
      {38, 1130, -1, "", "", ""},             // the untrimmed number reads up to the end
      {47, 11303000, -1, "Das", "", ""},
      {53, 11303000, 1, "Das Erst", "", ""},
      {58, 11303000, 192, "Das Erst", "AST", ""},
      {113, 11303000, 192, "Das Erst", "AST 1", "LC"},
      {117, 11303000, 192, "Das Erste", "AST 1", "LCKD"},
      {126, 11303000, 192, "Das Erste HD", "AST 1", "LCKD"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Length);
    Parse(Full.substr(0, C.Length));
    EXPECT_EQ(Tp.Frequency, C.Frequency);
    EXPECT_EQ(Tp.Position, C.Position);
    EXPECT_EQ(Ch.Name.str(), C.Name);
    EXPECT_EQ(Tp.Coverage.str(), C.Coverage);
    EXPECT_EQ(Ch.Crypt.str(), C.Crypt);
  }
}

namespace {
// Every field of the tables, for comparing two parses.
std::string TablesText(const TWebFetcher& F) {
  std::ostringstream Out;
  // The loops run from 1 to the count; entry 0 is no result and stays out of the comparison.
  for (int32_t K = 1; K <= F.TpCount; ++K) {
    const TTpRec& T = F.Transponders[static_cast<std::size_t>(K)];
    // The codes go through int so that they print as numbers and not as characters.
    Out << T.SatName.view() << '|' << T.Frequency << '|' << T.SymbolRate << '|' << T.Position << '|'
        << int(T.Pol) << '|' << int(T.FEC) << '|' << T.NID.view() << '|' << T.TID.view() << '|'
        << T.Coverage.view() << '|' << T.Key.view() << '\n';
  }
  for (int32_t K = 1; K <= F.ChCount; ++K) {
    const TChRec& C = F.Channels[static_cast<std::size_t>(K)];
    Out << C.TPNr << '|' << C.Name.view() << '|' << int(C.ChType) << '|' << int(C.Mode) << '|'
        << C.Crypt.view() << '|' << C.Extra1.view() << '|' << C.Extra2.view() << '|' << C.VPID.view()
        << '|' << C.APID.view() << '|' << C.PCR.view() << '|' << C.SID.view() << '|'
        << C.Language.view() << '|' << C.Country.view() << '\n';
  }
  return Out.str();
}
} // namespace

TEST_F(SatcoDXParserTest, ParsingTheWholeTextGivesWhatParsingItsLinesGives) {
  std::string Text;
  for (const char* Name : {"satcodx103_silva_schneider_excerpt.sdx", "satcodx105_telefunken_excerpt.sdx"}) {
    for (const std::string& Line : RealLines(Name))
      Text += Line + "\n";
  }
  TSdxFields Other;
  Other.Frequency = "012345000";
  // The length is given because the literal would otherwise end at its NUL byte and lose "b_".
  Other.NameHead = std::string("A\0b_", 4);
  const std::string Line = SdxLine(Other);
  // Mixes the line ends CR, CRLF and LF with an empty line, lines cut to 72, 120 and 69
  // characters, and a last line that starts with a NUL byte and has no line end. ParseText must
  // split at the same places as SplitAllLines.
  Text += Line.substr(0, 72) + "\r" + Line.substr(0, 120) + "\r\n\r\n" + Line + "\n" + Line.substr(0, 69) +
          "\r" + std::string(1, '\0') + Line.substr(1);
  ParseAll(SplitAllLines(Text));
  const std::string FromLines = TablesText(*Fetcher);
  // Keeps the comparison from passing on two nearly empty tables. The real files give 35 + 43 = 78
  // channels, and four of the five lines added here are valid: 82.
  ASSERT_GT(Fetcher->ChCount, 80);

  Fetcher->LoadSatellite(-1);
  Fetcher->ParseText(Text);
  EXPECT_EQ(TablesText(*Fetcher), FromLines);
}

TEST_F(SatcoDXParserTest, ManyTranspondersKeepTheirIndices) {
  std::vector<std::string> Lines;
  for (int Round = 0; Round < 2; ++Round) {
    for (int K = 0; K < 1000; ++K) {
      TSdxFields F;
      // The second round repeats the frequencies backwards, so keys are found again in another
      // order than they were added.
      const int Frequency = 10000000 + (Round == 0 ? K : 999 - K) * 1000;
      F.Frequency = "0" + std::to_string(Frequency);
      Lines.push_back(SdxLine(F));
    }
  }
  ParseAll(Lines);
  ASSERT_EQ(Fetcher->TpCount, 1000);
  ASSERT_EQ(Fetcher->ChCount, 2000);
  for (int32_t K = 1; K <= Fetcher->ChCount; ++K) {
    const TChRec& Ch = Fetcher->Channels[static_cast<std::size_t>(K)];
    // Channel 1001 repeats the last frequency of the first round and belongs to transponder 1000 =
    // 2001 - 1001; channel 2000 belongs to transponder 1.
    const int32_t Expected = K <= 1000 ? K : 2001 - K;
    ASSERT_EQ(Ch.TPNr, Expected) << "channel " << K;
  }
  EXPECT_EQ(Fetcher->Transponders[1000].Key.str(), "10999000_0");
}

namespace {
constexpr std::size_t DistinctKeys = 20000;

// One line per frequency, all with the polarisation character "1".
std::vector<std::string> LinesWithFrequencies(const std::vector<int32_t>& Frequencies) {
  std::vector<std::string> Lines;
  for (const int32_t Frequency : Frequencies) {
    TSdxFields F;
    const std::string Digits = std::to_string(Frequency);
    // Fills up to the nine frequency columns, so 11303000 gets one zero. More than nine digits
    // must not come in, since the unsigned difference would wrap to a huge count.
    F.Frequency = std::string(9 - Digits.size(), '0') + Digits;
    Lines.push_back(SdxLine(F));
  }
  return Lines;
}
} // namespace

// The growth, not the speed: keys picked to crowd a few slots of a fixed hash may cost a few
// times what random keys cost in the same run, never the factor of a quadratic parse.
TEST_F(SatcoDXParserTest, KeysChosenToCollideParseAboutAsFastAsRandomKeys) {
  const std::vector<int32_t> Colliding = CollidingFrequencies(DistinctKeys);
  ASSERT_EQ(Colliding.size(), DistinctKeys);
  const std::vector<std::string> Sets[] = {LinesWithFrequencies(Colliding),
                                           LinesWithFrequencies(RandomFrequencies(DistinctKeys))};
  // The best of three rounds counts, as a pause of the machine can make a run slower but not
  // faster; infinity lets the first run replace it.
  double Best[] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (int Round = 0; Round < 3; ++Round) {
    // The sets take turns within a round, so a slow spell of the machine is likely to hit both.
    for (int Set = 0; Set < 2; ++Set) {
      // Emptying the tables and copying the lines happen before the clock starts, so ParseLines
      // alone is timed.
      Fetcher->LoadSatellite(-1);
      Fetcher->Lines = Sets[Set];
      const auto Start = std::chrono::steady_clock::now();
      Fetcher->ParseLines();
      const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
      Best[Set] = std::min(Best[Set], Took.count());
      // Proves that the full work was timed and that no two different keys were merged, however
      // much they collide.
      ASSERT_EQ(Fetcher->TpCount, static_cast<int32_t>(DistinctKeys)) << "set " << Set;
      ASSERT_EQ(Fetcher->ChCount, static_cast<int32_t>(DistinctKeys)) << "set " << Set;
    }
  }
  EXPECT_LT(Best[0], 10 * Best[1]) << "colliding keys " << Best[0] << " s, random keys " << Best[1] << " s";
}
