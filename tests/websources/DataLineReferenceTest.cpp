// The SatcoDX parser against a plain reading of the data-line format: each column a substring,
// converted on its own, and the tables built line by line with a map of keys. Compared over
// seeded random lines laid out in the columns and over mutations of real data lines.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include "FetcherEnv.h"
#include "SeededInput.h"
#include "platform/SysUtils.h"

namespace {

// --- The reference -------------------------------------------------------------------------

// Columns count from 1. A column starting past the end is empty; one running past it is cut.
std::string Column(const std::string& Line, std::size_t First, std::size_t Width) {
  return First > Line.size() ? std::string() : Line.substr(First - 1, Width);
}

std::string Cleaned(std::string S) {
  for (char& C : S)
    if (C == '_')
      C = ' ';
  return Trimmed(S);
}

int32_t WholeNumber(const std::string& S) { return StrToIntDef(S, -1); }

// One-character codes; a column past the end is an empty text, which no table names.
int CodeOf(const std::string& C, const std::vector<std::pair<std::string, int>>& Table, int Other) {
  for (const auto& [Text, Code] : Table)
    if (C == Text)
      return Code;
  return Other;
}
int ChannelTypeOf(const std::string& C) { return CodeOf(C, {{"T", 1}, {"R", 2}, {"D", 130}}, 4); }
int PolOf(const std::string& C) { return CodeOf(C, {{"0", 1}, {"1", 0}, {"2", 2}}, 3); }
int FECOf(const std::string& C) {
  return CodeOf(C, {{"1", 1}, {"2", 2}, {"3", 3}, {"5", 4}, {"7", 5}, {"8", 6}}, 0);
}
int ModeOf(const std::string& Text) {
  const char* const Modes[] = {"422_", "ADR_", "BMAC", "D2MC", "DIC1", "DIC2", "ISDB", "MPG1",
                               "MP15", "MPG2", "MPG4", "MUSE", "NTSC", "PAL_", "SECM"};
  for (int Code = 0; Code < 15; ++Code)
    if (Text == Modes[Code])
      return Code;
  return 15;
}

struct TRefTransponder {
  std::string SatName;
  int32_t Frequency = 0, SymbolRate = 0, Position = 0;
  int Pol = 0, FEC = 0;
  std::string NID, TID, Coverage, Key;
};

struct TRefChannel {
  int32_t TPNr = -1;
  std::string Name;
  int ChType = 0, Mode = 0;
  std::string Crypt, Extra1, Extra2, VPID, APID, PCR, SID, Language, Country;
  std::size_t Line = 0; // the index of the line it was read from
};

void ReadReferenceLine(const std::string& Line, TRefTransponder& Tp, TRefChannel& Ch) {
  Tp.SatName = Trimmed(Column(Line, 11, 18));
  Ch.ChType = ChannelTypeOf(Column(Line, 29, 1));
  Ch.Mode = ModeOf(Column(Line, 30, 4));
  Tp.Frequency = WholeNumber(Column(Line, 34, 9));
  Tp.Pol = PolOf(Column(Line, 43, 1));
  Ch.Name = Trimmed(Column(Line, 44, 8) + Column(Line, 116, 12));
  Tp.Position = WholeNumber(Column(Line, 52, 4));
  Tp.Coverage = Cleaned(Column(Line, 56, 8));
  Ch.Extra1 = Cleaned(Column(Line, 64, 3));
  Ch.Extra2 = Cleaned(Column(Line, 67, 3));
  Tp.SymbolRate = WholeNumber(Trimmed(Column(Line, 70, 5)));
  Tp.FEC = FECOf(Column(Line, 75, 1));
  Ch.VPID = Cleaned(Column(Line, 76, 4));
  Ch.APID = Cleaned(Column(Line, 80, 4));
  Ch.PCR = Cleaned(Column(Line, 84, 4));
  Ch.SID = Cleaned(Column(Line, 88, 5));
  Tp.NID = Cleaned(Column(Line, 93, 5));
  Tp.TID = Cleaned(Column(Line, 98, 5));
  Ch.Language = Cleaned(Column(Line, 103, 3));
  Ch.Country = Cleaned(Column(Line, 107, 5));
  Ch.Crypt = Cleaned(Column(Line, 112, 4));
  Ch.TPNr = -1;
}

struct TRefTables {
  std::vector<TRefTransponder> Transponders; // index 0 is transponder 1
  std::vector<TRefChannel> Channels;
};

// A transponder per key, from the first valid line with it; a channel per valid line.
TRefTables ReferenceParse(const std::vector<std::string>& Lines) {
  TRefTables Tables;
  std::map<std::string, int32_t> Keys;
  for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
    TRefTransponder Tp;
    TRefChannel Ch;
    ReadReferenceLine(Lines[Index], Tp, Ch);
    if (Tp.Frequency <= 0 || Tp.SymbolRate <= 0)
      continue;
    Tp.Key = std::to_string(Tp.Frequency) + "_" + std::to_string(Tp.Pol);
    const auto Known = Keys.find(Tp.Key);
    if (Known == Keys.end()) {
      Tables.Transponders.push_back(Tp);
      Ch.TPNr = static_cast<int32_t>(Tables.Transponders.size());
      Keys.emplace(Tp.Key, Ch.TPNr);
    } else {
      Ch.TPNr = Known->second;
    }
    Ch.Line = Index;
    Tables.Channels.push_back(Ch);
  }
  return Tables;
}

// Lines end at every CR LF, LF or CR; NUL bytes stay; a final line end adds no empty line.
std::vector<std::string> ReferenceSplit(const std::string& Text) {
  std::vector<std::string> Lines;
  std::string Line;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '\r' && Text[I] != '\n') {
      Line += Text[I];
      continue;
    }
    if (Text[I] == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n')
      ++I;
    Lines.push_back(Line);
    Line.clear();
  }
  if (!Line.empty())
    Lines.push_back(Line);
  return Lines;
}

// --- Comparing -----------------------------------------------------------------------------

// Every field but the key, which the line reader leaves alone.
std::string TransponderDifferences(const TTpRec& Got, const TRefTransponder& Want) {
  std::string Out;
  Note(Out, "SatName", Got.SatName.view(), Want.SatName);
  Note(Out, "Frequency", Got.Frequency, Want.Frequency);
  Note(Out, "SymbolRate", Got.SymbolRate, Want.SymbolRate);
  Note(Out, "Position", Got.Position, Want.Position);
  Note(Out, "Pol", Got.Pol, Want.Pol);
  Note(Out, "FEC", Got.FEC, Want.FEC);
  Note(Out, "NID", Got.NID.view(), Want.NID);
  Note(Out, "TID", Got.TID.view(), Want.TID);
  Note(Out, "Coverage", Got.Coverage.view(), Want.Coverage);
  return Out;
}

std::string ChannelDifferences(const TChRec& Got, const TRefChannel& Want) {
  std::string Out;
  Note(Out, "TPNr", Got.TPNr, Want.TPNr);
  Note(Out, "Name", Got.Name.view(), Want.Name);
  Note(Out, "ChType", Got.ChType, Want.ChType);
  Note(Out, "Mode", Got.Mode, Want.Mode);
  Note(Out, "Crypt", Got.Crypt.view(), Want.Crypt);
  Note(Out, "Extra1", Got.Extra1.view(), Want.Extra1);
  Note(Out, "Extra2", Got.Extra2.view(), Want.Extra2);
  Note(Out, "VPID", Got.VPID.view(), Want.VPID);
  Note(Out, "APID", Got.APID.view(), Want.APID);
  Note(Out, "PCR", Got.PCR.view(), Want.PCR);
  Note(Out, "SID", Got.SID.view(), Want.SID);
  Note(Out, "Language", Got.Language.view(), Want.Language);
  Note(Out, "Country", Got.Country.view(), Want.Country);
  return Out;
}

// The lines From to To (exclusive, at most ten of them), where a difference arose.
std::string ShownLines(const std::vector<std::string>& Lines, std::size_t From, std::size_t To) {
  std::string Out;
  for (std::size_t K = From; K < To && K < From + 10; ++K)
    Out += "\n  line " + std::to_string(K + 1) + ": " + Shown(Lines[K]);
  return Out;
}

// Empty when the fetcher's tables are the reference's. Otherwise the first difference, with the
// lines between the last channel that agreed and the one that did not: a line read wrongly, or
// taken or passed over wrongly, lies among them.
std::string TableDifferences(const TWebFetcher& F, const TRefTables& Ref,
                             const std::vector<std::string>& Lines) {
  const std::size_t Common =
      std::min<std::size_t>(static_cast<std::size_t>(F.ChCount), Ref.Channels.size());
  std::size_t AgreedUpTo = 0; // the lines ahead of this index gave what the reference gives
  for (std::size_t K = 0; K < Common; ++K) {
    const TChRec& Got = F.Channels[K + 1];
    const TRefChannel& Want = Ref.Channels[K];
    std::string Out = ChannelDifferences(Got, Want);
    if (Out.empty() && Want.TPNr > F.TpCount)
      Out = "no transponder " + std::to_string(Want.TPNr) + "; ";
    if (Out.empty()) {
      const TTpRec& GotTp = F.Transponders[static_cast<std::size_t>(Want.TPNr)];
      const TRefTransponder& WantTp = Ref.Transponders[static_cast<std::size_t>(Want.TPNr - 1)];
      Out = TransponderDifferences(GotTp, WantTp);
      Note(Out, "Key", GotTp.Key.view(), WantTp.Key);
    }
    if (!Out.empty())
      return "channel " + std::to_string(K + 1) + ": " + Out + ShownLines(Lines, AgreedUpTo, Want.Line + 1);
    AgreedUpTo = Want.Line + 1;
  }
  std::string Out;
  Note(Out, "ChCount", F.ChCount, static_cast<int64_t>(Ref.Channels.size()));
  Note(Out, "TpCount", F.TpCount, static_cast<int64_t>(Ref.Transponders.size()));
  if (Out.empty())
    return Out;
  const std::size_t Upto = Common < Ref.Channels.size() ? Ref.Channels[Common].Line + 1 : Lines.size();
  return Out + ShownLines(Lines, AgreedUpTo, Upto);
}

// --- Inputs --------------------------------------------------------------------------------

// Any of the bytes that the columns treat apart, and a few that no rule names.
std::string RandomText(TRandom& R, std::size_t Width) {
  static const char Bytes[] = "AZaz09_ _ .-+$x\t\x01\x1F\x7F\xA0\xC3\xFF";
  std::string Text(R.Below(Width + 1), ' ');
  for (char& C : Text)
    C = R.OneIn(8) ? R.Byte() : Bytes[R.Below(sizeof Bytes)]; // sizeof: the NUL as well
  return Text;
}

// A column's text: mostly one like the data files hold, else any text of its width.
std::string ColumnText(TRandom& R, const std::vector<std::string>& Usual, std::size_t Width) {
  return R.OneIn(6) ? RandomText(R, Width) : R.Pick(Usual);
}

// The fields at their columns, from few enough frequencies that keys repeat, then cut mostly
// around the symbol-rate column or lengthened past the last column read.
std::string RandomDataLine(TRandom& R) {
  TSdxFields F;
  F.SatName = ColumnText(R, {"Astra 1 (19.2E)", "Hot_Bird 13", "", "  x  ", "Eutelsat 5 West B!"}, 18);
  F.Type = ColumnText(R, {"T", "R", "D", "t", " ", std::string(1, '\0')}, 1);
  F.Mode = ColumnText(R, {"MPG2", "MPG4", "PAL_", "422_", "SECM", "mpg2", "PAL ", "MPG", "MP15"}, 4);
  F.Frequency = ColumnText(R, {"011303000", "011303000", " 11303000", "012345000", "010744000",
                               "11303000 ", "$00AC7D38", "000000000", "-00000001", "+11303000",
                               "0x0AC7D38", "  abc    "}, 9);
  F.Pol = ColumnText(R, {"0", "1", "2", "3", " ", "h", std::string(1, '\0')}, 1);
  F.NameHead = ColumnText(R, {"Das Erst", "ORF1", "", "  a_b", "\xC3\xBC\xC3\xBC", "A\tB"}, 8);
  F.Position = ColumnText(R, {"0192", " 192", "192 ", "    ", "-001", "x0C0", "$FF", "9999", "abcd"}, 4);
  F.Coverage = ColumnText(R, {"AST_1___", "__AB____", "  _x_ ", "\t_a\x01", "________", "", "ASTRA 1C"}, 8);
  F.Extra1 = ColumnText(R, {"X_1", "___", "   ", "ab"}, 3);
  F.Extra2 = ColumnText(R, {"_Y_", "___", "   ", "0"}, 3);
  F.SymbolRate = ColumnText(R, {"22000", "22000", "27500", " 2750", " 275 ", "    0", "-2750", "$55F0",
                                "  abc", "     ", "2 750", "0x1F"}, 5);
  F.FEC = ColumnText(R, {"1", "2", "3", "4", "5", "7", "8", "9", " ", "?"}, 1);
  F.VPID = ColumnText(R, {"0101", "____", "  1 ", "1FFF"}, 4);
  F.APID = ColumnText(R, {"0102", "____", "_1_2"}, 4);
  F.PCR = ColumnText(R, {"0103", "____", "8190"}, 4);
  F.SID = ColumnText(R, {"10301", "_____", "00170", " 1 _ "}, 5);
  F.NID = ColumnText(R, {"00001", "_____", "  1  "}, 5);
  F.TID = ColumnText(R, {"01019", "_____", "1____"}, 5);
  F.Language = ColumnText(R, {"deu", "___", "en_"}, 3);
  F.Country = ColumnText(R, {"at___", "_____", "de", " D E "}, 5);
  F.Crypt = ColumnText(R, {"LCKD", "____", "FREE", "L_CK"}, 4);
  F.NameTail = ColumnText(R, {"e HD", "  HD", "", "____________", "e HD  Extra!", "\t \x01"}, 12);
  std::string Line = SdxLine(F);
  switch (R.Below(6)) {
  case 0:
    Line.resize(66 + R.Below(14)); // around columns 70 to 75
    break;
  case 1:
    Line.resize(R.Below(Line.size()));
    break;
  case 2:
    Line += RandomText(R, 12);
    break;
  default:
    break;
  }
  return Line;
}

const std::vector<std::string> DataTokens = {
    " ", "_", "-", "+", "$", "x", "0x", "\t", "\r", "\n", "\r\n", std::string(1, '\0'), "0", "9", "T",
    "MPG2", "\xFF", "SATCODX103"};

const char* const RealFiles[] = {"satcodx103_silva_schneider_excerpt.sdx",
                                 "satcodx105_telefunken_excerpt.sdx"};

std::string RealText(const std::string& Name) {
  std::ifstream In(std::string(QUILLORN_REALDATA_DIR) + "/" + Name, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

// The lines as a data file, each with one of the three line ends, the last one at times without.
std::string JoinedText(const std::vector<std::string>& Lines, TRandom& R) {
  static const char* const Ends[] = {"\r\n", "\n", "\r"};
  std::string Text;
  for (const std::string& Line : Lines)
    Text += Line + R.Pick(Ends);
  if (!Text.empty() && R.OneIn(3))
    Text.pop_back();
  return Text;
}

// What the inputs of a run covered, so that a generator that drifted shows.
struct TCoverage {
  std::size_t Lines = 0, Valid = 0, KnownKey = 0, ShortValid = 0;
  void Add(const TRefTables& Tables, const std::vector<std::string>& FileLines) {
    Lines += FileLines.size();
    Valid += Tables.Channels.size();
    KnownKey += Tables.Channels.size() - Tables.Transponders.size();
    for (const TRefChannel& Ch : Tables.Channels)
      ShortValid += FileLines[Ch.Line].size() < 127;
  }
};

} // namespace

class DataLineReferenceTest : public FetcherEnv {
protected:
  // ParseLine against the reference's reading of the line, every field.
  std::string LineDifferences(const std::string& Line) {
    TTpRec Tp{};
    Tp.Key = "untouched";
    TChRec Ch{};
    Fetcher->ParseLine(Line, Tp, Ch);
    TRefTransponder WantTp;
    TRefChannel WantCh;
    ReadReferenceLine(Line, WantTp, WantCh);
    std::string Out = TransponderDifferences(Tp, WantTp) + ChannelDifferences(Ch, WantCh);
    Note(Out, "Key", Tp.Key.view(), "untouched");
    return Out;
  }

  // The file through ParseText and its lines through ParseLines, each against the reference.
  void ExpectFileAsReference(const std::string& Text, TCoverage& Coverage) {
    const std::vector<std::string> Lines = ReferenceSplit(Text);
    const TRefTables Ref = ReferenceParse(Lines);
    Coverage.Add(Ref, Lines);
    for (const std::string& Line : Lines) {
      const std::string Differences = LineDifferences(Line);
      ASSERT_TRUE(Differences.empty()) << "ParseLine: " << Differences << "\n  line " << Shown(Line);
    }

    Fetcher->TpCount = Fetcher->ChCount = 0;
    Fetcher->ParseText(Text);
    std::string Differences = TableDifferences(*Fetcher, Ref, Lines);
    ASSERT_TRUE(Differences.empty()) << "ParseText: " << Differences;

    Fetcher->TpCount = Fetcher->ChCount = 0;
    Fetcher->Lines = Lines;
    Fetcher->ParseLines();
    Differences = TableDifferences(*Fetcher, Ref, Lines);
    ASSERT_TRUE(Differences.empty()) << "ParseLines: " << Differences;
  }
};

TEST_F(DataLineReferenceTest, RandomLinesInTheColumnLayoutReadAsTheColumnTableSays) {
  TRandom R(20240611);
  TCoverage Coverage;
  for (int File = 0; File < 60; ++File) {
    std::vector<std::string> Lines(40 + R.Below(160));
    for (std::string& Line : Lines)
      Line = R.OneIn(40) ? std::string(R.Below(3), ' ') : RandomDataLine(R);
    ASSERT_NO_FATAL_FAILURE(ExpectFileAsReference(JoinedText(Lines, R), Coverage)) << "file " << File;
  }
  EXPECT_GT(Coverage.Lines, 5000u);
  EXPECT_GT(Coverage.Valid, Coverage.Lines / 10);
  EXPECT_LT(Coverage.Valid, Coverage.Lines * 9 / 10);
  EXPECT_GT(Coverage.KnownKey, Coverage.Valid / 4) << "lines of known keys add only their channels";
  EXPECT_GT(Coverage.ShortValid, 20u) << "valid lines that end before the last column";
}

TEST_F(DataLineReferenceTest, MutatedRealLinesReadAsTheColumnTableSays) {
  TRandom R(19092011);
  TCoverage Coverage;
  for (const char* Name : RealFiles) {
    SCOPED_TRACE(Name);
    const std::string Text = RealText(Name);
    const std::vector<std::string> Real = ReferenceSplit(Text);
    ASSERT_GT(Real.size(), 30u);
    ASSERT_NO_FATAL_FAILURE(ExpectFileAsReference(Text, Coverage)) << "as it is";
    for (int File = 0; File < 40; ++File) {
      std::vector<std::string> Lines;
      for (std::size_t K = 0; K < 2 * Real.size(); ++K) {
        const std::string& Line = R.Pick(Real);
        Lines.push_back(R.OneIn(4) ? Line : Mutated(Line, R, DataTokens));
      }
      ASSERT_NO_FATAL_FAILURE(ExpectFileAsReference(JoinedText(Lines, R), Coverage)) << "file " << File;
    }
  }
  EXPECT_GT(Coverage.Lines, 5000u);
  EXPECT_LT(Coverage.Valid, Coverage.Lines * 19 / 20) << "mutations make lines invalid";
  EXPECT_GT(Coverage.KnownKey, Coverage.Valid / 2);
  EXPECT_GT(Coverage.ShortValid, 20u);
}
