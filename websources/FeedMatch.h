#pragma once
// The lowest-index transponder that matches a feed, found without looking at every transponder.
#include <cstdint>
#include <unordered_map>
#include <vector>
#include "websources/WebFetch.h"

// The transponders of a table in cells by Pol, FEC, frequency and symbol rate, each cell as
// wide as the margin plus one: a match lies in the feed's own cell or a neighbouring one.
// A match: equal Pol and FEC, frequency and symbol rate each within its margin.
class TFeedMatcher {
public:
  TFeedMatcher(int32_t FrequencyMargin, int32_t SRMargin);
  // Index: the transponder's index in its table, above every index added before.
  void Add(int32_t Index, const TTpRec& Tp);
  // The lowest index added whose transponder in Table matches Feed, or 0.
  int32_t LowestMatch(const TTpRec& Feed, const TTpRecArray& Table) const;

private:
  struct TCellKey {
    uint8_t Pol;
    uint8_t FEC;
    int64_t Frequency;
    int64_t SymbolRate;
    bool operator==(const TCellKey&) const = default;
  };
  struct TCellHash {
    std::size_t operator()(const TCellKey& Key) const;
  };
  struct TCell {
    int32_t First; // lowest index; the rest follow through Next in ascending order
    int32_t Last;
  };
  TCellKey CellOf(const TTpRec& Tp) const;

  int32_t FrequencyMargin;
  int32_t SRMargin;
  std::unordered_map<TCellKey, TCell, TCellHash> Cells;
  std::vector<int32_t> Next; // by index: the next index of the same cell, 0 at the end
};
