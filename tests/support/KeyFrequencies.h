#pragma once
// Frequencies of distinct transponder keys, for measuring the key table against keys crafted to
// collide and against random ones of the same count.
#include <cstddef>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

// Multiples of 512: with the polarisation code 0 their keys (frequency shifted by 8) end in 17
// zero bits and share one slot of any table of up to 2^17 slots indexed by the key's low bits.
// Of those, the ones that a fixed multiplication by the golden ratio, bits 32 to 48 of the
// product, sends into the first 2,048 of 2^17 slots.
inline std::vector<int32_t> CollidingFrequencies(std::size_t Count) {
  std::vector<int32_t> Frequencies;
  for (uint64_t J = 1; Frequencies.size() < Count && J * 512 <= 999999999; ++J) {
    const uint64_t Key = (J * 512) << 8;
    if (((Key * 0x9E3779B97F4A7C15u) >> 32) % (1u << 17) < 2048)
      Frequencies.push_back(static_cast<int32_t>(J * 512));
  }
  return Frequencies;
}

// Count distinct frequencies of a fixed seed.
inline std::vector<int32_t> RandomFrequencies(std::size_t Count) {
  std::mt19937 Random(7);
  std::uniform_int_distribution<int32_t> Frequency(1, 999999999);
  std::unordered_set<int32_t> Seen;
  std::vector<int32_t> Frequencies;
  while (Frequencies.size() < Count) {
    const int32_t F = Frequency(Random);
    if (Seen.insert(F).second)
      Frequencies.push_back(F);
  }
  return Frequencies;
}
