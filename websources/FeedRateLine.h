#pragma once
// The further rates of a split feed line, read where they stand. Each comma of the rate part
// stands for a line of its own: the feed line's first 24 characters followed by what comes after
// that comma. Those lines are read in place instead of being built and kept.
#include <cstddef>
#include <string>
#include <string_view>
#include "websources/FeedList.h"

class TRateLine {
public:
  // The first of the lines that Line's further rates stand for. Line is a feed line without
  // "Feeds on" that ParseFeedLine split, Read what it read from it; the text is kept by view.
  TRateLine(const std::string& Line, const TFeedLine& Read);

  std::size_t size() const { return Head.size() + Line.size() - Start; }
  // Where "Feeds on" starts, or npos. It can only be formed where the two parts meet.
  std::size_t HeaderMark() const;
  // The whole line, for the rare readings that need it.
  std::string Text() const;
  // As ParseFeedLine reads the whole line; FurtherRates counts in the feed line's characters.
  TFeedLine Parse() const;
  // Goes on with the line that Parse's FurtherRates stands for.
  void MoveTo(std::size_t FurtherRates);

private:
  // The characters From to To (exclusive) of the whole line.
  std::string Copy(std::size_t From, std::size_t To) const;
  // Where What starts across the meeting of the two parts, or npos.
  std::size_t FindAtJoin(std::string_view What) const;
  void FindFEC();

  std::string_view Head; // the feed line's first 24 characters
  std::string_view Line; // the feed line up to where the first further line ends
  std::size_t Start;     // where the current line's own part begins in Line
  TTpRec Columns{};      // frequency and polarisation, the same on every such line
  std::size_t FEC = std::string_view::npos; // the first "FEC" at or after Start
  uint8_t FECCode = 0;
};
