// Cells of a margin plus one: values within the margin of each other lie in the same cell or
// in neighbouring ones, so nine cells hold every transponder that can match a feed.
#include "websources/FeedMatch.h"
#include <cstdlib>

namespace {
bool WithinMargin(int32_t A, int32_t B, int32_t Margin) {
  // Widened to 64 bits before subtracting, since two int32_t values of opposite sign can differ by
  // more than an int32_t holds.
  return std::llabs(static_cast<long long>(A) - B) <= Margin;
}

// Rounds down where C++ division rounds toward zero, so cells keep one width across zero: with
// Width 5, -1 gives 0 remainder -1 and so cell -1, while 4 gives cell 0. Width must be positive.
int64_t FloorDiv(int64_t Value, int64_t Width) {
  const int64_t Quotient = Value / Width;
  return Value % Width < 0 ? Quotient - 1 : Quotient;
}

bool MatchesFeed(const TTpRec& Tp, const TTpRec& Feed, int32_t FrequencyMargin, int32_t SRMargin) {
  return Tp.Pol == Feed.Pol && Tp.FEC == Feed.FEC &&
         WithinMargin(Tp.SymbolRate, Feed.SymbolRate, SRMargin) &&
         WithinMargin(Tp.Frequency, Feed.Frequency, FrequencyMargin);
}
} // namespace

TFeedMatcher::TFeedMatcher(int32_t FrequencyMargin, int32_t SRMargin)
    : FrequencyMargin(FrequencyMargin), SRMargin(SRMargin) {}

std::size_t TFeedMatcher::TCellHash::operator()(const TCellKey& Key) const {
  uint64_t H = (static_cast<uint64_t>(Key.Pol) << 8 | Key.FEC) * 0x9E3779B97F4A7C15ull;
  H = (H ^ static_cast<uint64_t>(Key.Frequency)) * 0xBF58476D1CE4E5B9ull;
  H = (H ^ static_cast<uint64_t>(Key.SymbolRate)) * 0x94D049BB133111EBull;
  return static_cast<std::size_t>(H ^ (H >> 31));
}

TFeedMatcher::TCellKey TFeedMatcher::CellOf(const TTpRec& Tp) const {
  // The margin is widened before the 1 is added, so the largest int32_t margin cannot overflow.
  return {Tp.Pol, Tp.FEC, FloorDiv(Tp.Frequency, int64_t{FrequencyMargin} + 1),
          FloorDiv(Tp.SymbolRate, int64_t{SRMargin} + 1)};
}

void TFeedMatcher::Add(int32_t Index, const TTpRec& Tp) {
  if (FrequencyMargin < 0 || SRMargin < 0)
    return; // nothing matches a negative margin
  // Grows by about half beyond the need, so adding ascending indexes one by one seldom
  // reallocates.
  if (Next.size() <= static_cast<std::size_t>(Index))
    Next.resize(static_cast<std::size_t>(Index) + 1 + Next.size() / 2);
  // Index becomes the end of its chain. As 0 is the end mark, index 0 itself cannot be stored.
  Next[static_cast<std::size_t>(Index)] = 0;
  const auto [Cell, Fresh] = Cells.try_emplace(CellOf(Tp), TCell{Index, Index});
  if (!Fresh) {
    // Appending at the tail keeps the chain ascending only because callers add ascending indexes;
    // LowestMatch relies on that order.
    Next[static_cast<std::size_t>(Cell->second.Last)] = Index;
    Cell->second.Last = Index;
  }
}

// Table must hold the added records at the same indexes, with Pol, FEC, frequency and symbol rate
// unchanged since Add.
int32_t TFeedMatcher::LowestMatch(const TTpRec& Feed, const TTpRecArray& Table) const {
  if (FrequencyMargin < 0 || SRMargin < 0)
    return 0;
  const TCellKey Own = CellOf(Feed);
  int32_t Lowest = 0;
  for (int64_t DFrequency = -1; DFrequency <= 1; ++DFrequency) {
    for (int64_t DSymbolRate = -1; DSymbolRate <= 1; ++DSymbolRate) {
      const auto Cell = Cells.find(
          {Own.Pol, Own.FEC, Own.Frequency + DFrequency, Own.SymbolRate + DSymbolRate});
      if (Cell == Cells.end())
        continue;
      // In ascending order: the first match of a cell is its lowest.
      for (int32_t Index = Cell->second.First; Index != 0 && (Lowest == 0 || Index < Lowest);
           Index = Next[static_cast<std::size_t>(Index)]) {
        // Neighbouring cells also hold values too far apart: with a margin of 4, 10 and 19 lie in
        // cells 2 and 3 but differ by 9.
        if (MatchesFeed(Table[static_cast<std::size_t>(Index)], Feed, FrequencyMargin, SRMargin)) {
          Lowest = Index;
          break;
        }
      }
    }
  }
  return Lowest;
}
