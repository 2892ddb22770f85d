#pragma once
// The two kinds of line of the Satelliweb feed list, read on their own.
#include <cstdint>
#include <string>
#include <string_view>
#include "websources/WebFetch.h"

struct TFeedSection {
  std::string Name;     // "Feeds on ..." up to the "(", or "Errore humanum est"
  int32_t Position = 0; // tenths of a degree east; the previous one when unreadable
};

// A header line holding "Feeds on" at MarkPos (0-based); Position is the current section's.
TFeedSection ParseFeedHeader(const std::string& Line, std::size_t MarkPos, int32_t Position);

// A split feed line stands for a further line: its first RateColumns characters followed by at
// most FurtherRatesLength characters after its first comma.
constexpr std::size_t RateColumns = 24;
constexpr std::size_t FurtherRatesLength = 999;
// A rate is read from at most this many characters after the "=".
constexpr std::size_t RateTextLength = 99;

struct TFeedLine {
  TTpRec Feed{};                // Frequency, Pol, SymbolRate and FEC; -1 where unreadable
  std::size_t FurtherRates = 0; // where the text after the splitting comma begins, 0: not split
};

// A feed line of more than 40 characters.
TFeedLine ParseFeedLine(const std::string& Line);

// The FEC code of a feed line whose first "FEC" starts at FEC: by the text from the fifth
// character after that "F" on (at most 99 characters, trimmed), read as "?" when it is empty or
// holds a comma.
uint8_t FeedFECCode(std::string_view Line, std::size_t FEC);
