// The lines that the further rates of a feed line stand for, read without building them.
// Head holds no comma (the splitting comma lies behind it), no "FEC" and, as the feed line
// holds none, no "Feeds on"; the own part is a piece of the feed line too. So a "Feeds on", or
// a "FEC" ahead of the feed line's own, can only be formed where the two parts meet.
#include "websources/FeedRateLine.h"
#include <algorithm>
#include "platform/SysUtils.h"

namespace {
constexpr std::string_view HeaderText = "Feeds on";
constexpr std::string_view FECText = "FEC";

} // namespace

TRateLine::TRateLine(const std::string& FeedLine, const TFeedLine& Read)
    : Head(std::string_view(FeedLine).substr(0, RateColumns)),
      Line(std::string_view(FeedLine).substr(0, Read.FurtherRates + FurtherRatesLength)),
      Start(std::min(Read.FurtherRates, Line.size())) {
  Columns.Frequency = Read.Feed.Frequency;
  Columns.Pol = Read.Feed.Pol;
  FindFEC();
}

void TRateLine::FindFEC() {
  FEC = Line.find(FECText, Start);
  if (FEC != std::string_view::npos)
    FECCode = FeedFECCode(Line, FEC);
}

void TRateLine::MoveTo(std::size_t FurtherRates) {
  Start = std::min(FurtherRates, Line.size());
  // Searched once from an earlier start: only a "FEC" that is now behind needs another search.
  if (FEC != std::string_view::npos && FEC < Start)
    FindFEC();
}

std::string TRateLine::Copy(std::size_t From, std::size_t To) const {
  To = std::min(To, size());
  std::string Text;
  if (From >= To)
    return Text;
  if (From < Head.size())
    Text = Head.substr(From, To - From);
  const std::size_t OwnFrom = std::max(From, Head.size());
  if (OwnFrom < To)
    Text += Line.substr(Start + OwnFrom - Head.size(), To - OwnFrom);
  return Text;
}

std::string TRateLine::Text() const { return Copy(0, size()); }

std::size_t TRateLine::FindAtJoin(std::string_view What) const {
  const std::size_t From = Head.size() - (What.size() - 1);
  const std::size_t At = Copy(From, Head.size() + What.size() - 1).find(What);
  return At == std::string::npos ? std::string_view::npos : From + At;
}

std::size_t TRateLine::HeaderMark() const { return FindAtJoin(HeaderText); }

TFeedLine TRateLine::Parse() const {
  if (FindAtJoin(FECText) != std::string_view::npos) {
    // Read as a whole line; where it splits is counted back into the feed line.
    TFeedLine Read = ParseFeedLine(Text());
    if (Read.FurtherRates != 0)
      Read.FurtherRates = Start + Read.FurtherRates - Head.size();
    return Read;
  }
  TFeedLine Read;
  Read.Feed = Columns;
  if (FEC == std::string_view::npos) {
    Read.Feed.SymbolRate = -1; // no rate part, so no rate
    return Read;
  }
  // The rate part is Head and the own part up to "FEC", cut at its first comma.
  const std::string_view Rates = Line.substr(Start, FEC - Start);
  const std::size_t Comma = Rates.find(',');
  const std::string_view Rate = Rates.substr(0, Comma);
  if (Comma != std::string_view::npos)
    Read.FurtherRates = Start + Comma + 1;
  std::size_t Equals = Head.find('=');
  if (Equals == std::string_view::npos) {
    const std::size_t Own = Rate.find('=');
    if (Own != std::string_view::npos)
      Equals = Head.size() + Own;
  }
  const std::size_t RateStart = Equals == std::string_view::npos ? 0 : Equals + 1;
  Read.Feed.SymbolRate =
      StrToIntDef(Trim(Copy(RateStart, std::min(Head.size() + Rate.size(), RateStart + RateTextLength))), -1);
  Read.Feed.FEC = FECCode;
  return Read;
}
