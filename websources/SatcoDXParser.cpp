// Reading SatcoDX data lines: fixed columns into one transponder and one channel record, then
// the whole file into the tables with one transponder per frequency and polarisation.
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>
#include <vector>
#include <QRandomGenerator>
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

// The last column that a data line is read to.
constexpr std::size_t LastColumn = 127;

// A line read in columns 1 to 127. A shorter line is padded with blanks, which gives every column
// except the two untrimmed numbers what the short-line rule gives: a trimmed column loses the
// blanks again, a one-character column reads a blank like the NUL past the end (a code no table
// names), and no mode text holds a blank.
class TPaddedLine {
public:
  explicit TPaddedLine(std::string_view Line) : Start(Line.data()) {
    if (Line.size() >= LastColumn)
      return;
    if (!Line.empty())
      std::memcpy(Padding, Line.data(), Line.size());
    std::memset(Padding + Line.size(), ' ', LastColumn - Line.size());
    Start = Padding;
  }
  char At(std::size_t Col) const { return Start[Col - 1]; }
  template <std::size_t First, std::size_t Width>
  std::string_view Field() const {
    static_assert(First + Width - 1 <= LastColumn);
    return std::string_view(Start + First - 1, Width);
  }
  // The column as a word, byte I of the column in bits 8 I to 8 I + 7, the bytes past it zero.
  // Loaded as eight (at the end of the line four) bytes at once: a narrower copy into a word
  // stalls the load that follows.
  template <std::size_t First, std::size_t Width>
  uint64_t Word() const {
    static_assert(std::endian::native == std::endian::little, "columns are loaded as little-endian words");
    static_assert(Width <= 8 && First + Width - 1 <= LastColumn);
    uint64_t W;
    if constexpr (First + 7 <= LastColumn) {
      std::memcpy(&W, Start + First - 1, 8);
    } else {
      static_assert(Width <= 4 && First + 3 <= LastColumn);
      uint32_t Low;
      std::memcpy(&Low, Start + First - 1, 4);
      W = Low;
    }
    return Width == 8 ? W : W & ((uint64_t(1) << (8 * Width)) - 1);
  }

private:
  const char* Start;
  char Padding[LastColumn];
};

// CleanName of a column of up to eight characters, all bytes at once in one word: the bytes that
// stay are those above 32 other than "_", the first and the last of them are found by counting
// zero bits, and the underscores between become blanks. The word's bytes past the column are zero
// and go with the trimming.
constexpr uint64_t EveryByte = 0x0101010101010101;
constexpr uint64_t HighBits = 0x8080808080808080;

// The high bit of each byte set where the byte is 33 or more: the low seven bits are compared by
// a subtraction that cannot borrow across bytes, and a byte with its own high bit set is above 32.
uint64_t AboveBlank(uint64_t X) {
  return (((X | HighBits) - 33 * EveryByte) | X) & HighBits;
}

// The high bit of each byte set where the byte equals C.
uint64_t BytesEqual(uint64_t X, char C) {
  const uint64_t Y = X ^ (static_cast<unsigned char>(C) * EveryByte);
  return ~(((Y & ~HighBits) + ~HighBits) | Y | ~HighBits);
}

// The index of the first and of the last byte whose high bit is set in a mask of AboveBlank.
int FirstMarked(uint64_t Mask) {
  return std::countr_zero(Mask) / 8;
}
int LastMarked(uint64_t Mask) {
  return (63 - std::countl_zero(Mask)) / 8;
}

template <std::size_t First, std::size_t Width, std::size_t N>
void AssignCleaned(TShortString<N>& Field, const TPaddedLine& Line) {
  static_assert(Width <= N && N <= 8, "every column fits its field and a word");
  uint64_t Word = Line.Word<First, Width>();
  const uint64_t Underscores = BytesEqual(Word, '_');
  const uint64_t Kept = AboveBlank(Word) & ~Underscores;
  if (Kept == 0) {
    Field.Len = 0;
    return;
  }
  Word ^= (Underscores >> 7) * static_cast<uint64_t>('_' ^ ' ');
  Word >>= 8 * FirstMarked(Kept);
  std::memcpy(Field.Data, &Word, N); // the bytes past the length are never read
  Field.Len = static_cast<uint8_t>(LastMarked(Kept) - FirstMarked(Kept) + 1);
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

// The channel name is split over two columns; the pieces are joined without a separator and
// trimmed as one text, so the blanks between them stay. The ends come from word masks of the two
// pieces (each trimming loop would mispredict on names of every length), and the bytes are
// copied from the line in pieces of fixed size that the field has room for.
void AssignChannelName(TShortString<21>& Field, const TPaddedLine& Line) {
  const char* const Head = Line.Field<44, 8>().data();
  const char* const Tail = Line.Field<116, 12>().data();
  const uint64_t HeadKept = AboveBlank(Line.Word<44, 8>());
  const uint64_t TailKept = AboveBlank(Line.Word<116, 8>());
  const uint64_t TailEndKept = AboveBlank(Line.Word<124, 4>());
  const int TailEnd = TailEndKept ? 8 + LastMarked(TailEndKept) + 1 : TailKept ? LastMarked(TailKept) + 1 : 0;
  if (HeadKept == 0) {
    const int TailFirst = TailKept ? FirstMarked(TailKept) : TailEndKept ? 8 + FirstMarked(TailEndKept) : 0;
    Field = std::string_view(Tail + TailFirst, static_cast<std::size_t>(TailEnd - TailFirst));
    return;
  }
  const int HeadFirst = FirstMarked(HeadKept);
  std::memcpy(Field.Data, Head + HeadFirst, 8);
  if (TailEnd == 0) {
    Field.Len = static_cast<uint8_t>(LastMarked(HeadKept) - HeadFirst + 1);
    return;
  }
  const int HeadLength = 8 - HeadFirst;
  std::memcpy(Field.Data + HeadLength, Tail, 12);
  Field.Len = static_cast<uint8_t>(HeadLength + TailEnd);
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

// The key map of one parse, from a key value to its transponder's index: open addressing in a
// table of a power of two slots, kept at most half full. The slot of a key comes from a mixer
// keyed by a random seed of the process, so a data file cannot choose keys that crowd a few
// slots: without the seed, keys picked to share a slot make every lookup walk all of them.
class TKeyMap {
public:
  TKeyMap() : Seed(ProcessSeed()) {}

  // The index entered for Key; when there is none, Index is entered for it and IsNew set.
  int32_t FindOrAdd(uint64_t Key, int32_t Index, bool& IsNew) {
    if (2 * (Used + 1) > Slots.size())
      Grow();
    TSlot& Slot = Probe(Slots, Key);
    IsNew = Slot.Index == 0;
    if (IsNew) {
      Slot = {Key, Index};
      ++Used;
    }
    return Slot.Index;
  }

private:
  struct TSlot {
    uint64_t Key;
    int32_t Index; // 0 for a free slot: transponders count from 1
  };

  // Drawn once, on the first parse: the slots of a run are fixed, but no file can know them.
  static uint64_t ProcessSeed() {
    static const uint64_t Seed = QRandomGenerator::system()->generate64();
    return Seed;
  }

  // The finaliser of MurmurHash3 on the seeded key: the low bits that pick the slot depend on
  // every bit of the key and of the seed.
  uint64_t Hash(uint64_t Key) const {
    uint64_t X = Key ^ Seed;
    X ^= X >> 33;
    X *= 0xFF51AFD7ED558CCDu;
    X ^= X >> 33;
    X *= 0xC4CEB9FE1A85EC53u;
    X ^= X >> 33;
    return X;
  }

  // The slot that holds Key, or the free one where it belongs.
  TSlot& Probe(std::vector<TSlot>& Table, uint64_t Key) const {
    const std::size_t Mask = Table.size() - 1;
    std::size_t At = static_cast<std::size_t>(Hash(Key)) & Mask;
    while (Table[At].Index != 0 && Table[At].Key != Key)
      At = (At + 1) & Mask;
    return Table[At];
  }

  void Grow() {
    std::vector<TSlot> Larger(2 * Slots.size(), TSlot{0, 0});
    for (const TSlot& Slot : Slots)
      if (Slot.Index != 0)
        Probe(Larger, Slot.Key) = Slot;
    Slots.swap(Larger);
  }

  const uint64_t Seed;
  std::vector<TSlot> Slots = std::vector<TSlot>(256, TSlot{0, 0});
  std::size_t Used = 0;
};

// The three columns that decide whether a line is valid and which transponder it belongs to.
// Line is the line itself: the untrimmed frequency fails on a blank after its digits, which the
// padding would add to a short line.
void ReadTransponderKey(std::string_view Line, const TPaddedLine& L, TTpRec& Tp) {
  Tp.Frequency = StrToIntDef(Column(Line, 34, 9), -1);
  Tp.Pol = Polarisation(L.At(43));
  Tp.SymbolRate = StrToIntDef(TrimView(L.Field<70, 5>()), -1);
}

// The transponder's other columns, which only the first line of a key needs.
void ReadTransponderRest(std::string_view Line, const TPaddedLine& L, TTpRec& Tp) {
  Tp.SatName = TrimView(L.Field<11, 18>());
  Tp.Position = StrToIntDef(Column(Line, 52, 4), -1); // untrimmed, like the frequency
  AssignCleaned<56, 8>(Tp.Coverage, L);
  Tp.FEC = FECCodeOf(L.At(75));
  AssignCleaned<93, 5>(Tp.NID, L);
  AssignCleaned<98, 5>(Tp.TID, L);
}

void ReadChannel(const TPaddedLine& L, TChRec& Ch) {
  Ch.ChType = ChannelType(L.At(29));
  Ch.Mode = ModeCode(L.Field<30, 4>());
  AssignChannelName(Ch.Name, L);
  AssignCleaned<64, 3>(Ch.Extra1, L);
  AssignCleaned<67, 3>(Ch.Extra2, L);
  AssignCleaned<76, 4>(Ch.VPID, L);
  AssignCleaned<80, 4>(Ch.APID, L);
  AssignCleaned<84, 4>(Ch.PCR, L);
  AssignCleaned<88, 5>(Ch.SID, L);
  AssignCleaned<103, 3>(Ch.Language, L);
  AssignCleaned<107, 5>(Ch.Country, L);
  AssignCleaned<112, 4>(Ch.Crypt, L);
}

// Adds the transponder and channel of every valid line that NextLine yields, in order. This is
// ParseLine and the steps after it, with the columns read only where a result takes them: an
// invalid line adds nothing, and a line with a known key adds only its channel.
template <typename TNextLine>
void ParseDataLines(TWebFetcher& Fetcher, TNextLine NextLine) {
  TKeyMap KeyMap;
  TTpRec Tp{};
  TChRec Ch{};
  for (std::string_view Line; NextLine(Line);) {
    const TPaddedLine L(Line);
    ReadTransponderKey(Line, L, Tp);
    if (Tp.Frequency <= 0 || Tp.SymbolRate <= 0)
      continue;
    bool IsNew;
    Ch.TPNr = KeyMap.FindOrAdd(KeyValue(Tp), Fetcher.TpCount + 1, IsNew);
    ReadChannel(L, Ch);
    if (IsNew) {
      ReadTransponderRest(Line, L, Tp);
      AssignKey(Tp);
      Fetcher.AddTransponder(Tp);
    }
    Fetcher.AddChannel(Ch);
  }
}

} // namespace

uint8_t StrToMode(const std::string& S) {
  return ModeCode(S);
}

void TWebFetcher::ParseLine(std::string_view Line, TTpRec& Tp, TChRec& Ch) {
  const TPaddedLine L(Line);
  ReadTransponderKey(Line, L, Tp);
  ReadTransponderRest(Line, L, Tp);
  ReadChannel(L, Ch);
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
