#pragma once
// The one FEC character code that both the SatcoDX data lines and the feed list use.
#include <cstdint>

inline uint8_t FECCodeOf(char C) {
  switch (C) {
  case '1': return 1; // 1/2
  case '2': return 2; // 2/3
  case '3': return 3; // 3/4
  case '5': return 4; // 5/6
  case '7': return 5; // 7/8
  case '8': return 6; // 8/9
  default: return 0;  // automatic
  }
}
