#pragma once
// The append rule shared by the transponder, channel and feed tables: entries live at 1..Count,
// the storage holds Capacity + 1 elements and grows by 20 once the count reaches the capacity.
#include <cstdint>
#include <vector>

constexpr int32_t TableGrowth = 20;

// Rec is taken by value: it may be an entry of Table itself, which the growth would move.
template <typename TRec>
void AppendToTable(std::vector<TRec>& Table, int32_t& Count, int32_t& Capacity, TRec Rec) {
  ++Count;
  if (Count >= Capacity) {
    Capacity += TableGrowth;
    Table.resize(static_cast<std::size_t>(Capacity) + 1); // new elements are value-initialised: zeros
  }
  Table[static_cast<std::size_t>(Count)] = Rec;
}

// Frees the storage as well as resetting the count and capacity.
template <typename TRec>
void ReleaseTable(std::vector<TRec>& Table, int32_t& Count, int32_t& Capacity) {
  Count = 0;
  Capacity = 0;
  std::vector<TRec>().swap(Table);
}
