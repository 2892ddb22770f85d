// Reading SatcoDX data lines: fixed columns into one transponder and one channel record, then
// the whole file into the tables with one transponder per frequency and polarisation.
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include "platform/StringList.h"
#include "platform/SysUtils.h"
#include "websources/FECCode.h"
#include "websources/WebFetch.h"

namespace {

// Columns count from 1. A column starting past the end is empty; one running past it is cut.
std::string_view Column(std::string_view Line, std::size_t First, std::size_t Width) {
  if (First > Line.size())
    return {};
  return Line.substr(First - 1, Width);
}

// A one-character column past the end of the line reads as a NUL, which no table names.
char ColumnChar(std::string_view Line, std::size_t Col) {
  return Col <= Line.size() ? Line[Col - 1] : '\0';
}

template <std::size_t N>
void AssignTrimmed(TShortString<N>& Field, std::string_view S) {
  Field = TrimView(S);
}

// CleanName without a temporary string: underscores at the ends go with the trimming, the rest
// become blanks. A table keeps the per-character test free of branches.
constexpr std::array<bool, 256> CleanedAway = [] {
  std::array<bool, 256> T{};
  for (int C = 0; C <= 32; ++C)
    T[static_cast<std::size_t>(C)] = true;
  T['_'] = true;
  return T;
}();

bool IsCleanedAway(char C) {
  return CleanedAway[static_cast<unsigned char>(C)];
}

template <std::size_t N>
void AssignCleaned(TShortString<N>& Field, std::string_view S) {
  while (!S.empty() && IsCleanedAway(S.front()))
    S.remove_prefix(1);
  while (!S.empty() && IsCleanedAway(S.back()))
    S.remove_suffix(1);
  const std::size_t Len = S.size() < N ? S.size() : N;
  for (std::size_t I = 0; I < Len; ++I)
    Field.Data[I] = S[I] == '_' ? ' ' : S[I];
  Field.Len = static_cast<uint8_t>(Len);
}

uint8_t ChannelType(char C) {
  switch (C) {
  case 'T': return 1;
  case 'R': return 2;
  case 'D': return 130;
  default: return 4;
  }
}

uint8_t Polarisation(char C) {
  switch (C) {
  case '0': return 1; // vertical
  case '1': return 0; // horizontal
  case '2': return 2; // circular left
  default: return 3;  // circular right
  }
}


constexpr std::array<std::string_view, 15> ModeTexts = {
    "422_", "ADR_", "BMAC", "D2MC", "DIC1", "DIC2", "ISDB", "MPG1",
    "MP15", "MPG2", "MPG4", "MUSE", "NTSC", "PAL_", "SECM"};
constexpr uint8_t OtherMode = 15;

// Every mode text has four characters, so one comparison of four bytes decides.
uint32_t FourBytes(std::string_view S) {
  uint32_t Value = 0;
  std::memcpy(&Value, S.data(), 4);
  return Value;
}

uint8_t ModeCode(std::string_view S) {
  if (S.size() != 4)
    return OtherMode;
  static const std::array<uint32_t, 15> Codes = [] {
    std::array<uint32_t, 15> C{};
    for (std::size_t I = 0; I < C.size(); ++I)
      C[I] = FourBytes(ModeTexts[I]);
    return C;
  }();
  const uint32_t Text = FourBytes(S);
  for (std::size_t I = 0; I < Codes.size(); ++I)
    if (Codes[I] == Text)
      return static_cast<uint8_t>(I);
  return OtherMode;
}

// The channel name is split over two columns; the pieces are joined without a separator.
void AssignChannelName(TShortString<21>& Field, std::string_view Line) {
  const std::string_view Head = Column(Line, 44, 8);
  const std::string_view Tail = Column(Line, 116, 12);
  char Joined[8 + 12];
  Head.copy(Joined, Head.size());
  Tail.copy(Joined + Head.size(), Tail.size());
  AssignTrimmed(Field, std::string_view(Joined, Head.size() + Tail.size()));
}

// Frequency, "_", polarisation code: at most 10 + 1 + 1 characters.
void AssignKey(TTpRec& Tp) {
  char Text[16];
  char* End = std::to_chars(Text, Text + 11, Tp.Frequency).ptr;
  *End++ = '_';
  *End++ = static_cast<char>('0' + Tp.Pol); // a code from 0 to 3
  Tp.Key = std::string_view(Text, static_cast<std::size_t>(End - Text));
}

// Equal keys exactly when frequency and polarisation code are equal.
uint64_t KeyValue(const TTpRec& Tp) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(Tp.Frequency)) << 8) | Tp.Pol;
}

// Adds the transponder and channel of every valid line that NextLine yields, in order.
template <typename TNextLine>
void ParseDataLines(TWebFetcher& Fetcher, TNextLine NextLine) {
  std::unordered_map<uint64_t, int32_t> KeyMap;
  TTpRec Tp{};
  TChRec Ch{};
  for (std::string_view Line; NextLine(Line);) {
    Fetcher.ParseLine(Line, Tp, Ch);
    if (Tp.Frequency <= 0 || Tp.SymbolRate <= 0)
      continue;
    const auto [It, IsNew] = KeyMap.try_emplace(KeyValue(Tp), Fetcher.TpCount + 1);
    if (IsNew) {
      AssignKey(Tp); // only the appended record keeps it
      Fetcher.AddTransponder(Tp);
    }
    Ch.TPNr = It->second;
    Fetcher.AddChannel(Ch);
  }
}

} // namespace

uint8_t StrToMode(const std::string& S) {
  return ModeCode(S);
}

void TWebFetcher::ParseLine(std::string_view L, TTpRec& Tp, TChRec& Ch) {
  AssignTrimmed(Tp.SatName, Column(L, 11, 18));
  Ch.ChType = ChannelType(ColumnChar(L, 29));
  Ch.Mode = ModeCode(Column(L, 30, 4));
  Tp.Frequency = StrToIntDef(Column(L, 34, 9), -1);
  Tp.Pol = Polarisation(ColumnChar(L, 43));
  AssignChannelName(Ch.Name, L);
  Tp.Position = StrToIntDef(Column(L, 52, 4), -1);
  AssignCleaned(Tp.Coverage, Column(L, 56, 8));
  AssignCleaned(Ch.Extra1, Column(L, 64, 3));
  AssignCleaned(Ch.Extra2, Column(L, 67, 3));
  Tp.SymbolRate = StrToIntDef(TrimView(Column(L, 70, 5)), -1);
  Tp.FEC = FECCodeOf(ColumnChar(L, 75));
  AssignCleaned(Ch.VPID, Column(L, 76, 4));
  AssignCleaned(Ch.APID, Column(L, 80, 4));
  AssignCleaned(Ch.PCR, Column(L, 84, 4));
  AssignCleaned(Ch.SID, Column(L, 88, 5));
  AssignCleaned(Tp.NID, Column(L, 93, 5));
  AssignCleaned(Tp.TID, Column(L, 98, 5));
  AssignCleaned(Ch.Language, Column(L, 103, 3));
  AssignCleaned(Ch.Country, Column(L, 107, 5));
  AssignCleaned(Ch.Crypt, Column(L, 112, 4));
  Ch.TPNr = -1;
}

void TWebFetcher::ParseLines() {
  auto Next = Lines.cbegin();
  ParseDataLines(*this, [&](std::string_view& Line) {
    if (Next == Lines.cend())
      return false;
    Line = *Next++;
    return true;
  });
}

void TWebFetcher::ParseText(std::string_view Text) {
  TLineSplitter Splitter(Text);
  ParseDataLines(*this, [&Splitter](std::string_view& Line) { return Splitter.Next(Line); });
}
