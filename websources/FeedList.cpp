// The Satelliweb feed list: cache or download, then the page's sections and feed lines into
// the feed table.
#include <algorithm>
#include <cmath>
#include <string_view>
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "settings/Options.h"
#include "websources/CacheDownload.h"
#include "websources/FECCode.h"
#include "websources/FeedList.h"
#include "websources/FeedRateLine.h"
#include "websources/TableAppend.h"
#include "websources/WebFetch.h"

namespace {
const char* const FeedCacheName = "dlall.php";
const char* const HeaderMark = "Feeds on";
const char* const UnreadableSection = "Errore humanum est";
constexpr std::size_t SkippedLines = 5;
constexpr std::size_t LongestIgnoredLine = 40;
constexpr std::size_t SectionNameLength = 20;

// Copy of Count characters from the 0-based Start; empty when Count is not positive.
std::string Piece(const std::string& S, std::ptrdiff_t Start, std::ptrdiff_t Count) {
  if (Count <= 0 || Start < 0 || static_cast<std::size_t>(Start) >= S.size())
    return {};
  return S.substr(static_cast<std::size_t>(Start), static_cast<std::size_t>(Count));
}

// 1-based position of the first C, 0 when absent.
std::ptrdiff_t PosOf(const std::string& S, char C) {
  const std::size_t P = S.find(C);
  return P == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(P) + 1;
}

void RemoveAll(std::string& S, std::string_view What) {
  for (std::size_t P = S.find(What); P != std::string::npos; P = S.find(What, P))
    S.erase(P, What.size());
}

// The few position texts that the page is known to write wrongly.
std::string CorrectedPosition(const std::string& Text) {
  if (Text == "21.6E")
    return "21.5E";
  if (Text == "5.2E" || Text == "4.8E")
    return "5.0E";
  return Text;
}

uint8_t FeedPolarisation(char C) {
  switch (C) {
  case 'H': return 0;
  case 'V': return 1;
  case 'L': return 2;
  default: return 3;
  }
}


} // namespace

TFeedSection ParseFeedHeader(const std::string& Line, std::size_t MarkPos, int32_t Position) {
  TFeedSection Section;
  const std::ptrdiff_t Mark = static_cast<std::ptrdiff_t>(MarkPos) + 1;
  const std::ptrdiff_t Open = PosOf(Line, '(');
  const std::ptrdiff_t Close = PosOf(Line, ')');
  const std::ptrdiff_t NameLength =
      std::min<std::ptrdiff_t>(Open - Mark, static_cast<std::ptrdiff_t>(SectionNameLength));
  Section.Name = Trim(Piece(Line, Mark - 1, NameLength));

  std::string PositionText = Trim(Piece(Line, Open, Close - Open - 1));
  RemoveAll(PositionText, "&deg;");
  PositionText = CorrectedPosition(PositionText);

  Section.Position = Position;
  if (Trim(PositionText).empty()) {
    Section.Name = UnreadableSection;
    return Section;
  }
  // NormalizeAngle360 keeps the angle within 0..360, so the tenths always fit.
  Section.Position = static_cast<int32_t>(std::nearbyint(10.0 * NormalizeAngle360(ParsePosition(PositionText))));
  return Section;
}

TFeedLine ParseFeedLine(const std::string& Line) {
  TFeedLine Result;
  TTpRec& Feed = Result.Feed;
  Feed.Frequency = StrToIntDef(Trim(Line.substr(0, 12)) + "000", -1);
  Feed.Pol = FeedPolarisation(Line.size() >= 13 ? Line[12] : '\0');

  const std::size_t FEC = Line.find("FEC");
  if (FEC == std::string::npos) {
    Feed.SymbolRate = -1; // no rate part, so no rate
    return Result;
  }
  std::string RatePart = Line.substr(0, FEC);
  const std::size_t Comma = RatePart.find(',');
  if (Comma != std::string::npos) {
    // The further rates stand for a line of their own behind this one. A comma within the first
    // columns would be copied into that line again and again, so such a line is not split and
    // keeps its first rate only.
    if (Comma >= RateColumns)
      Result.FurtherRates = Comma + 1;
    RatePart.resize(Comma);
  }
  const std::size_t Equals = RatePart.find('=');
  const std::size_t RateStart = Equals == std::string::npos ? 0 : Equals + 1;
  Feed.SymbolRate = StrToIntDef(Trim(Piece(RatePart, RateStart, RateTextLength)), -1);

  Feed.FEC = FeedFECCode(Line, FEC);
  return Result;
}

uint8_t FeedFECCode(std::string_view Line, std::size_t FEC) {
  const std::string Text = Trim(Line.substr(std::min(FEC + 5, Line.size()), 99));
  if (Text.empty() || Text.find(',') != std::string::npos)
    return FECCodeOf('?');
  return FECCodeOf(Text[0]);
}

void TWebFetcher::LoadFeeds() {
  FeedCount = 0;
  Lines.clear();
  FileName = FeedCacheName;
  const std::string CachePath = CacheDir + FileName;
  if (IsFreshCacheFile(CachePath)) {
    Lines = ReadCacheLines(CachePath);
  } else {
    if (FileExists(CachePath))
      DeleteFile(CachePath);
    DownloadFeeds();
  }
  ParseFeeds();
}

void TWebFetcher::DownloadFeeds() {
  try {
    const TDownloadResult Result = DownloadURL(Option->SatelliwebBaseURL);
    if (IsUsableDownload(Result)) {
      Lines = BodyLines(Result.Body);
      WriteCacheLines(CacheDir + FileName, Lines);
    } else {
      Lines.clear();
    }
  } catch (const std::exception&) {
    Lines.clear(); // an empty feed list is the whole report
  }
}

namespace {
void AppendFeed(TWebFetcher& Fetcher, TTpRec Feed, const TFeedSection& Section) {
  Feed.Position = Section.Position;
  Feed.SatName = Section.Name;
  if (Feed.Frequency > 0 && Feed.SymbolRate > 0)
    AppendToTable(Fetcher.Feeds, Fetcher.FeedCount, Fetcher.FeedCapacity, Feed);
}

// The lines that the further rates of a split feed line stand for, read one after the other
// as if they stood behind it on the page.
void ParseFurtherRates(TWebFetcher& Fetcher, const std::string& Line, const TFeedLine& First,
                       TFeedSection& Section) {
  for (TRateLine Rates(Line, First);;) {
    const std::size_t Mark = Rates.HeaderMark();
    if (Mark != std::string_view::npos) {
      Section = ParseFeedHeader(Rates.Text(), Mark, Section.Position);
      return;
    }
    if (Rates.size() <= LongestIgnoredLine)
      return;
    const TFeedLine Read = Rates.Parse();
    AppendFeed(Fetcher, Read.Feed, Section);
    if (Read.FurtherRates == 0)
      return;
    Rates.MoveTo(Read.FurtherRates);
  }
}
} // namespace

void TWebFetcher::ParseFeeds() {
  TFeedSection Section;
  for (std::size_t Index = SkippedLines; Index < Lines.size(); ++Index) {
    const std::string& Line = Lines[Index];
    const std::size_t Mark = Line.find(HeaderMark);
    if (Mark != std::string::npos) {
      Section = ParseFeedHeader(Line, Mark, Section.Position);
      continue;
    }
    if (Line.size() <= LongestIgnoredLine)
      continue;
    const TFeedLine Read = ParseFeedLine(Line);
    AppendFeed(*this, Read.Feed, Section);
    if (Read.FurtherRates != 0)
      ParseFurtherRates(*this, Line, Read, Section);
  }
}
