// The feed-list parser against a plain reading of the page: positions and copies counted from 1
// as the format states them, and the further rates of a line inserted into the page as literal
// lines that are read next. Compared over seeded pages laid out like the Satelliweb page and
// over mutations of them.
#include <algorithm>
#include <cmath>
#include <optional>
#include "FetcherEnv.h"
#include "SeededInput.h"
#include "platform/SysUtils.h"
#include "settings/Options.h"

namespace {

// --- The reference -------------------------------------------------------------------------

// The columns ahead of the rates, which every further line starts with.
constexpr std::ptrdiff_t HeadColumns = 24;

// The 1-based position of the first What in S, 0 when there is none.
std::ptrdiff_t PosOf(std::string_view What, const std::string& S) {
  const std::size_t At = S.find(What);
  return At == std::string::npos ? 0 : static_cast<std::ptrdiff_t>(At) + 1;
}

// Count characters from the 1-based Index (at least 1); empty when Count is not positive or
// Index lies past the end.
std::string Copy(const std::string& S, std::ptrdiff_t Index, std::ptrdiff_t Count) {
  if (Count <= 0 || Index > static_cast<std::ptrdiff_t>(S.size()))
    return {};
  return S.substr(static_cast<std::size_t>(Index - 1), static_cast<std::size_t>(Count));
}

std::string WithoutDegrees(const std::string& S) {
  const std::string Entity = "&deg;";
  std::string Out;
  for (std::size_t I = 0; I < S.size();) {
    if (S.compare(I, Entity.size(), Entity) == 0) {
      I += Entity.size();
    } else {
      Out += S[I++];
    }
  }
  return Out;
}

int PolOf(char C) { return C == 'H' ? 0 : C == 'V' ? 1 : C == 'L' ? 2 : 3; }

int FECOf(char C) {
  const std::pair<char, int> Codes[] = {{'1', 1}, {'2', 2}, {'3', 3}, {'5', 4}, {'7', 5}, {'8', 6}};
  for (const auto& [Text, Code] : Codes)
    if (C == Text)
      return Code;
  return 0;
}

struct TRefFeed {
  std::string SatName;
  int32_t Frequency = 0, SymbolRate = 0, Position = 0;
  int Pol = 0, FEC = 0;
  std::size_t PageLine = 0; // the line of the page it was read from, or that its line stands behind
};

struct TRefFeeds {
  std::vector<TRefFeed> Feeds;
  std::size_t FromInsertedLines = 0, Headers = 0, UnreadableHeaders = 0;
};

struct TSection {
  std::string Name;
  int32_t Position = 0;
};

// The section of a header line with "Feeds on" at Mark: the name up to the first "(", at most 20
// characters; the position between the first "(" and the first ")", kept when there is none.
void ReadHeader(const std::string& Line, std::ptrdiff_t Mark, TSection& Section, TRefFeeds& Result) {
  ++Result.Headers;
  const std::ptrdiff_t Open = PosOf("(", Line);
  const std::ptrdiff_t Close = PosOf(")", Line);
  Section.Name = Trimmed(Copy(Line, Mark, std::min<std::ptrdiff_t>(Open - Mark, 20)));
  std::string Position = WithoutDegrees(Trimmed(Copy(Line, Open + 1, Close - Open - 1)));
  if (Position == "21.6E")
    Position = "21.5E";
  else if (Position == "5.2E" || Position == "4.8E")
    Position = "5.0E";
  if (Trimmed(Position).empty()) {
    Section.Name = "Errore humanum est";
    ++Result.UnreadableHeaders;
    return;
  }
  // lrint rounds halves to the even number in the default rounding mode.
  Section.Position = static_cast<int32_t>(std::lrint(10.0 * NormalizeAngle360(ParsePosition(Position))));
}

// A feed line as the format reads it. Further receives the line that its further rates stand
// for, when it is split.
TRefFeed ReadFeedLine(const std::string& Line, const TSection& Section, std::optional<std::string>& Further) {
  TRefFeed Feed;
  Feed.Frequency = StrToIntDef(Trimmed(Copy(Line, 1, 12)) + "000", -1);
  Feed.Pol = PolOf(Line[12]);
  Feed.Position = Section.Position;
  Feed.SatName = Section.Name;
  const std::ptrdiff_t FEC = PosOf("FEC", Line);
  if (FEC == 0) {
    Feed.SymbolRate = -1; // no rate part
    return Feed;
  }
  std::string Rates = Copy(Line, 1, FEC - 1);
  if (const std::ptrdiff_t Comma = PosOf(",", Rates)) {
    // A comma within the first 24 columns would be copied into every further line; the parser
    // keeps the first rate of such a line only.
    if (Comma > HeadColumns)
      Further = Copy(Rates, 1, HeadColumns) + Copy(Line, Comma + 1, 999);
    Rates = Copy(Rates, 1, Comma - 1);
  }
  Feed.SymbolRate = StrToIntDef(Trimmed(Copy(Rates, PosOf("=", Rates) + 1, 99)), -1);
  std::string FECText = Trimmed(Copy(Line, FEC + 5, 99));
  if (FECText.empty() || FECText.find(',') != std::string::npos)
    FECText = "?";
  Feed.FEC = FECOf(FECText[0]);
  return Feed;
}

// The page from its sixth line on, a split line's further rates inserted behind it as a line.
TRefFeeds ReferenceFeeds(std::vector<std::string> Lines) {
  TRefFeeds Result;
  std::vector<std::size_t> PageLine(Lines.size());
  for (std::size_t K = 0; K < Lines.size(); ++K)
    PageLine[K] = K;
  std::vector<bool> Inserted(Lines.size(), false);
  TSection Section;
  for (std::size_t Index = 5; Index < Lines.size(); ++Index) {
    const std::string Line = Lines[Index]; // a copy: lines are inserted behind it
    if (const std::ptrdiff_t Mark = PosOf("Feeds on", Line)) {
      ReadHeader(Line, Mark, Section, Result);
      continue;
    }
    if (Line.size() <= 40)
      continue;
    std::optional<std::string> Further;
    TRefFeed Feed = ReadFeedLine(Line, Section, Further);
    if (Further) {
      const auto Behind = static_cast<std::ptrdiff_t>(Index) + 1;
      Lines.insert(Lines.begin() + Behind, *Further);
      PageLine.insert(PageLine.begin() + Behind, PageLine[Index]);
      Inserted.insert(Inserted.begin() + Behind, true);
    }
    if (Feed.Frequency > 0 && Feed.SymbolRate > 0) {
      Feed.PageLine = PageLine[Index];
      Result.Feeds.push_back(Feed);
      Result.FromInsertedLines += Inserted[Index];
    }
  }
  return Result;
}

// --- Comparing -----------------------------------------------------------------------------

std::string FeedDifferences(const TTpRec& Got, const TRefFeed& Want) {
  std::string Out;
  Note(Out, "SatName", Got.SatName.view(), Want.SatName);
  Note(Out, "Frequency", Got.Frequency, Want.Frequency);
  Note(Out, "SymbolRate", Got.SymbolRate, Want.SymbolRate);
  Note(Out, "Position", Got.Position, Want.Position);
  Note(Out, "Pol", Got.Pol, Want.Pol);
  Note(Out, "FEC", Got.FEC, Want.FEC);
  Note(Out, "NID", Got.NID.view(), "");
  Note(Out, "TID", Got.TID.view(), "");
  Note(Out, "Coverage", Got.Coverage.view(), "");
  Note(Out, "Key", Got.Key.view(), "");
  return Out;
}

// The page lines From to To (inclusive), where a difference arose.
std::string ShownLines(const std::vector<std::string>& Page, std::size_t From, std::size_t To) {
  std::string Out;
  for (std::size_t K = From; K <= To && K < Page.size(); ++K)
    Out += "\n  line " + std::to_string(K + 1) + ": " + Shown(Page[K]);
  return Out;
}

// Empty when the feed table is the reference's. Otherwise the first difference, with the page
// lines from that of the last feed that agreed to that of the first that did not.
std::string FeedTableDifferences(const TWebFetcher& F, const TRefFeeds& Ref,
                                 const std::vector<std::string>& Page) {
  const std::size_t Common =
      std::min<std::size_t>(static_cast<std::size_t>(F.FeedCount), Ref.Feeds.size());
  std::size_t AgreedAt = 0;
  for (std::size_t K = 0; K < Common; ++K) {
    const std::string Out = FeedDifferences(F.Feeds[K + 1], Ref.Feeds[K]);
    if (!Out.empty())
      return "feed " + std::to_string(K + 1) + ": " + Out +
             ShownLines(Page, AgreedAt, Ref.Feeds[K].PageLine);
    AgreedAt = Ref.Feeds[K].PageLine;
  }
  std::string Out;
  Note(Out, "FeedCount", F.FeedCount, static_cast<int64_t>(Ref.Feeds.size()));
  if (Out.empty())
    return Out;
  const std::size_t Upto = Common < Ref.Feeds.size() ? Ref.Feeds[Common].PageLine : Page.size() - 1;
  return Out + ShownLines(Page, AgreedAt, Upto);
}

// --- Inputs --------------------------------------------------------------------------------

std::string RandomHeader(TRandom& R) {
  static const char* const Names[] = {"Astra 1KR", "Hot Bird 13C", "Eutelsat 5 West B",
                                      "Abcdefghijklmnopqrstuvw", "X", ""};
  static const char* const Positions[] = {"19.2&deg;E", "13.0E", "21.6E", "21.6&deg;E", "5.2E", "4.8E",
                                          "5.0&deg;W", " 0.8W ", "30.0W", "180.0E", "21.6e", "xyzE",
                                          "", "&deg;", "45", "-7.0E", "&deg;21.6E", "19.25E", "0.05W",
                                          "13.0 E", "19.2&deg;&deg;E", "&de&deg;g;E"};
  std::string Header = std::string("Feeds on ") + R.Pick(Names) + " (" + R.Pick(Positions) + ")";
  switch (R.Below(4)) {
  case 0:
    return "<h3>" + Header + "</h3>";
  case 1:
    return "<b>" + Header + " - updated</b>";
  default:
    return Header;
  }
}

// A rate as the page writes it, or one that no rule reads; at times so far behind the "=" that
// the 99 characters of a rate text end ahead of it.
std::string RandomRate(TRandom& R) {
  static const char* const Rates[] = {"27500", "22000", "6111", "30000", "7200",
                                      "0",     "fast",  " 5632 ", "-1", ""};
  if (R.OneIn(30))
    return std::string(88 + R.Below(16), ' ') + "27500";
  return R.OneIn(3) ? std::to_string(1000 + R.Below(44000)) : R.Pick(Rates);
}

// Four-digit rates and blanks that fill the text after the first comma to about 999
// characters, so that the cut of the further lines falls around "FEC" and its text.
std::string RatesUpToTheCut(TRandom& R) {
  const std::size_t Length = 990 + R.Below(12);
  std::string Rates = std::to_string(1000 + R.Below(9000));
  while (Rates.size() + 5 < Length - 10)
    Rates += "," + std::to_string(1000 + R.Below(9000));
  Rates.resize(Length, ' ');
  return Rates;
}

// As the page writes a feed: FeedLine's columns, one or more rates, at times a description after
// the FEC text; now and then so many rates that the further lines are cut.
std::string RandomFeedLine(TRandom& R) {
  static const char* const Frequencies[] = {"11012", "3700", "12604", " 10750 ", "11012.5",
                                            "",      "0",    "abc",   "2147484", "12345678901"};
  static const char Pols[] = {'H', 'V', 'L', 'R', 'h', ' '};
  static const char* const FECs[] = {"1/2", "2/3", "3/4", "5/6", "7/8",     "8/9",
                                     "4/5", "6/7", "",    "3/4,5/6", "auto", " 9/10"};
  static const char* const Separators[] = {",", ",", ", ", " ,"};
  static const char* const Tails[] = {"", "", "  DVB-S2 8PSK  Feed ATV", "  Feeds 4:2:0",
                                      "  (Bisskey), FEC ok"};
  std::string Rates = RandomRate(R);
  if (R.OneIn(25)) {
    Rates += "," + RatesUpToTheCut(R);
  } else {
    for (std::size_t Further = R.Below(4); Further > 0; --Further)
      Rates += R.Pick(Separators) + RandomRate(R);
  }
  // The FEC text is read from at most 99 characters too.
  const std::string FEC = R.OneIn(30) ? std::string(94 + R.Below(10), ' ') + "3/4" : R.Pick(FECs);
  return FeedLine(R.Pick(Frequencies), R.Pick(Pols), Rates, FEC) + R.Pick(Tails);
}

// A feed line whose first 24 columns end with the start of "Feeds on" or "FEC" and whose
// further rates begin with the rest, so that only a further line holds the whole text. A rate
// stands right ahead of the start of "FEC", for the further line to read.
std::string MarkerAcrossTheJoin(TRandom& R) {
  static const char* const HeaderRests[] = {" Y (19.2E)", "", " (xyzE)", "(13.0E) "};
  static const char* const FECRests[] = {": 5/6 ", "  2/3", "x,", ": ,"};
  const bool Header = R.OneIn(2);
  const std::string Marker = Header ? "Feeds on" : "FEC";
  const std::size_t Split = 1 + R.Below(Marker.size() - 1);
  const std::string Prefix = "       11012V SR=";
  const std::string Rate = Header ? std::string() : std::to_string(1000 + R.Below(44000));
  const std::size_t Blanks = static_cast<std::size_t>(HeadColumns) - Split - Prefix.size() - Rate.size();
  const std::string Head = Prefix + std::string(Blanks, ' ') + Rate + Marker.substr(0, Split);
  const std::string Rest = Marker.substr(Split) + (Header ? R.Pick(HeaderRests) : R.Pick(FECRests));
  std::string Line = Head + "," + Rest + RandomRate(R) + "," + RandomRate(R) + "  FEC: 3/4";
  Line.resize(std::max<std::size_t>(Line.size(), 70), ' ');
  return Line;
}

std::string RandomOtherLine(TRandom& R) {
  static const char* const Others[] = {"", "<br>", "</pre></body></html>",
                                       "Frequencies in MHz, rates in kSym/s, FEC as sent",
                                       "-----------------------------------------------"};
  return R.Pick(Others);
}

// FeedPage's five lines, then headers, feed lines and other lines.
std::vector<std::string> RandomPage(TRandom& R) {
  std::vector<std::string> Body(6 + R.Below(11));
  for (std::string& Line : Body) {
    const std::size_t Kind = R.Below(12);
    Line = Kind < 2   ? RandomHeader(R)
           : Kind < 3 ? RandomOtherLine(R)
           : Kind < 4 ? MarkerAcrossTheJoin(R)
                      : RandomFeedLine(R);
  }
  return FeedPage(Body);
}

const std::vector<std::string> FeedTokens = {
    ",", ",", ",", "=", "FEC", "FE", "C", "Feeds on ", "Feeds", " on", "(", ")", "&deg;", "&de", "g;",
    " ", "            ", std::string(1, '\0'), "\t", "5", "0", "H", "E", "W", "1/2"};

// Half the lines changed, the five unread ones included; at times a line fewer ahead.
std::vector<std::string> MutatedPage(std::vector<std::string> Page, TRandom& R) {
  for (std::string& Line : Page)
    if (R.OneIn(2))
      Line = Mutated(Line, R, FeedTokens);
  if (R.OneIn(8))
    Page.erase(Page.begin());
  return Page;
}

// What the pages of a run covered, so that a generator that drifted shows.
struct TCoverage {
  std::size_t Lines = 0, Feeds = 0, FromInsertedLines = 0, Headers = 0, UnreadableHeaders = 0;
  void Add(const TRefFeeds& Ref, const std::vector<std::string>& Page) {
    Lines += Page.size();
    Feeds += Ref.Feeds.size();
    FromInsertedLines += Ref.FromInsertedLines;
    Headers += Ref.Headers;
    UnreadableHeaders += Ref.UnreadableHeaders;
  }
};

} // namespace

class FeedReferenceTest : public FetcherEnv {
protected:
  void ExpectPageAsReference(const std::vector<std::string>& Page, TCoverage& Coverage) {
    const TRefFeeds Ref = ReferenceFeeds(Page);
    Coverage.Add(Ref, Page);
    Fetcher->FeedCount = 0;
    Fetcher->Lines = Page;
    Fetcher->ParseFeeds();
    const std::string Differences = FeedTableDifferences(*Fetcher, Ref, Page);
    ASSERT_TRUE(Differences.empty()) << Differences;
  }
  void ExpectCovered(const TCoverage& Coverage) {
    EXPECT_GT(Coverage.Lines, 7000u);
    EXPECT_GT(Coverage.Feeds, Coverage.Lines / 4);
    EXPECT_GT(Coverage.FromInsertedLines, Coverage.Feeds / 4) << "feeds of further rates";
    EXPECT_GT(Coverage.Headers, Coverage.Lines / 20);
    EXPECT_GT(Coverage.UnreadableHeaders, Coverage.Headers / 20);
  }
};

TEST_F(FeedReferenceTest, PagesLaidOutLikeSatelliwebReadAsTheFormatSays) {
  TRandom R(4122007);
  TCoverage Coverage;
  for (int Page = 0; Page < 500; ++Page)
    ASSERT_NO_FATAL_FAILURE(ExpectPageAsReference(RandomPage(R), Coverage)) << "page " << Page;
  ExpectCovered(Coverage);
}

TEST_F(FeedReferenceTest, MutatedPagesReadAsTheFormatSays) {
  TRandom R(27061996);
  TCoverage Coverage;
  for (int Page = 0; Page < 500; ++Page)
    ASSERT_NO_FATAL_FAILURE(ExpectPageAsReference(MutatedPage(RandomPage(R), R), Coverage))
        << "page " << Page;
  ExpectCovered(Coverage);
}
