#pragma once
// The two kinds of line of the Satelliweb feed list, read on their own.
#include <cstdint>
#include <string>
#include "websources/WebFetch.h"

struct TFeedSection {
  std::string Name;     // "Feeds on ..." up to the "(", or "Errore humanum est"
  int32_t Position = 0; // tenths of a degree east; the previous one when unreadable
};

// A header line holding "Feeds on" at MarkPos (0-based); Position is the current section's.
TFeedSection ParseFeedHeader(const std::string& Line, std::size_t MarkPos, int32_t Position);

struct TFeedLine {
  TTpRec Feed{};            // Frequency, Pol, SymbolRate and FEC; -1 where unreadable
  std::string FurtherRates; // the line that carries the rates after the first, or empty
};

// A feed line of more than 40 characters.
TFeedLine ParseFeedLine(const std::string& Line);
