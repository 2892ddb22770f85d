// Feeds of the loaded satellite's position: marks on matching transponders, new ones otherwise.
#include <climits>
#include "FetcherEnv.h"
#include "settings/Options.h"
#include "websources/TableAppend.h"

namespace {
// Builds a transponder record at position 192. T{} value-initialises the fields not set here, such
// as Key, so a merged feed brings no key along.
TTpRec Tp(int32_t Frequency, int32_t SymbolRate, uint8_t Pol, uint8_t FEC,
          const std::string& Name = "Astra 1") {
  TTpRec T{};
  T.SatName = Name;
  T.Frequency = Frequency;
  T.SymbolRate = SymbolRate;
  T.Pol = Pol;
  T.FEC = FEC;
  T.Position = 192;
  return T;
}
} // namespace

class FeedMergeTest : public FetcherEnv {
protected:
  void SetUp() override {
    FetcherEnv::SetUp();
    Option->FrequencyMargin = 2000;
    Option->SRMargin = 10;
    Fetcher->SatPos = 192;
  }
  // Feed is a by-value copy, so the Position given here replaces the 192 that Tp put in. Records
  // are appended in call order, which the tests on runs and repeated marks rely on.
  void AddFeed(int32_t Position, TTpRec Feed) {
    Feed.Position = Position;
    AppendToTable(Fetcher->Feeds, Fetcher->FeedCount, Fetcher->FeedCapacity, Feed);
  }
  // The tables count from 1, so Name(1) is the first transponder.
  std::string Name(int32_t K) const { return Fetcher->Transponders[K].SatName.str(); }
};

// Both feeds equal the transponder in frequency, rate, polarisation and FEC, so the position alone
// keeps them out.
TEST_F(FeedMergeTest, NoFeedAtThePositionChangesNothing) {
  Fetcher->AddTransponder(Tp(11000000, 27500, 0, 3));
  AddFeed(130, Tp(11000000, 27500, 0, 3, "Feeds on Hot Bird"));
  AddFeed(193, Tp(11000000, 27500, 0, 3, "Feeds on Other")); // identifier + 1: not ours
  Fetcher->MergeFeeds();
  EXPECT_EQ(Fetcher->TpCount, 1);
  EXPECT_EQ(Fetcher->ChCount, 0);
  EXPECT_EQ(Name(1), "Astra 1");
}

TEST_F(FeedMergeTest, MatchesWithinTheMarginsAndCodes) {
  struct TCase {
    int32_t FreqMargin, SRMargin;
    int32_t DFreq, DSR;
    uint8_t FeedFEC, TpFEC, FeedPol;
    bool Matches;
  };
  // The margins are inclusive: an offset of 2000 still matches and 2001 does not. FEC 0 is no
  // wildcard, as 0 against 3 fails. A negative margin matches nothing, not even an identical feed.
  // With DFreq 2136483647 the feed lies at INT32_MAX, so adding the margin to a frequency in 32
  // bits would overflow; the comparison has to survive that.
  const TCase Cases[] = {
      {2000, 10, 2000, 10, 3, 3, 0, true},    {2000, 10, -2000, -10, 3, 3, 0, true},
      {2000, 10, 2001, 0, 3, 3, 0, false},    {2000, 10, 0, 11, 3, 3, 0, false},
      {2000, 10, -2001, 0, 3, 3, 0, false},   {0, 0, 0, 0, 3, 3, 0, true},
      {0, 0, 1, 0, 3, 3, 0, false},           {0, 0, 0, -1, 3, 3, 0, false},
      {2000, 10, 0, 0, 0, 0, 0, true},        {2000, 10, 0, 0, 0, 3, 0, false},
      {2000, 10, 0, 0, 3, 0, 0, false},       {2000, 10, 0, 0, 3, 3, 1, false},
      {-1, 10, 0, 0, 3, 3, 0, false},         {2000, -1, 0, 0, 3, 3, 0, false},
      {INT32_MIN, 10, 0, 0, 3, 3, 0, false},
      {INT32_MAX, INT32_MAX, 2136483647, 2000000000, 3, 3, 0, true},
      {INT32_MAX, INT32_MAX, -10999999, -27499, 3, 3, 0, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.DFreq << "/" << C.DSR << " margins " << C.FreqMargin
                                    << "/" << C.SRMargin << " FEC " << int(C.FeedFEC) << "/"
                                    << int(C.TpFEC));
    // LoadSatellite(-1) empties the transponder table, without which the counts below would
    // include earlier cases. The feed table is reset separately, and SatPos must be 192 again
    // before the merge.
    Fetcher->LoadSatellite(-1);
    Fetcher->FeedCount = 0;
    Fetcher->SatPos = 192;
    Option->FrequencyMargin = C.FreqMargin;
    Option->SRMargin = C.SRMargin;
    Fetcher->AddTransponder(Tp(11000000, 27500, 0, C.TpFEC));
    AddFeed(192, Tp(11000000 + C.DFreq, 27500 + C.DSR, C.FeedPol, C.FeedFEC, "Feed"));
    Fetcher->MergeFeeds();
    EXPECT_EQ(Name(1), C.Matches ? "Astra 1*" : "Astra 1");
    EXPECT_EQ(Fetcher->TpCount, C.Matches ? 1 : 2);
  }
}

// A name takes marks up to 21 characters. The first has 20, so one feed adds the star and the next
// finds no room; the other is full from the start. Feeds that cannot leave a mark still count as
// matched, so TpCount stays 2.
TEST_F(FeedMergeTest, MarksOnlyWhileTheNameHasRoom) {
  Fetcher->AddTransponder(Tp(11000000, 27500, 0, 3, "12345678901234567890"));
  Fetcher->AddTransponder(Tp(12000000, 27500, 0, 3, "123456789012345678901"));
  for (int K = 0; K < 2; ++K) {
    AddFeed(192, Tp(11000000, 27500, 0, 3));
    AddFeed(192, Tp(12000000, 27500, 0, 3));
  }
  Fetcher->MergeFeeds();
  EXPECT_EQ(Name(1), "12345678901234567890*");
  EXPECT_EQ(Name(2), "123456789012345678901");
  EXPECT_EQ(Fetcher->TpCount, 2);
}

// Both feeds lie within 2000 of A and B. The second is 900 from A and 100 from B, yet A gets the
// star: the index decides, not the distance.
TEST_F(FeedMergeTest, EveryMatchingFeedMarksTheFirstMatchOnly) {
  Fetcher->AddTransponder(Tp(11000000, 27500, 0, 3, "A"));
  Fetcher->AddTransponder(Tp(11001000, 27500, 0, 3, "B"));
  AddFeed(192, Tp(11000500, 27500, 0, 3));
  AddFeed(192, Tp(11000900, 27505, 0, 3));
  Fetcher->MergeFeeds();
  EXPECT_EQ(Name(1), "A**");
  EXPECT_EQ(Name(2), "B");
}

// Where B equals the feed exactly and A is merely within reach, A is still marked. 10998499 lies
// 2001 below 11000500, so there B wins. In the last row the feed and B sit at INT32_MAX, where
// feed plus margin no longer fits in 32 bits.
TEST_F(FeedMergeTest, TheLowestMatchingIndexWinsAboveAndBelowTheFeed) {
  struct TCase {
    int32_t Frequency1, SymbolRate1, Frequency2, SymbolRate2;
    int32_t FeedFrequency, FeedSymbolRate;
    int32_t Marked; // 0: no match, the feed was added
  };
  // Margins 2000 kHz and 10 kSym/s.
  const TCase Cases[] = {
      {10999000, 27505, 11000500, 27505, 11000500, 27505, 1}, // lower frequency first
      {11002000, 27505, 11000500, 27505, 11000500, 27505, 1}, // higher frequency first
      {11000500, 27505, 10999000, 27505, 11000500, 27505, 1},
      {11000500, 27496, 11000500, 27505, 11000500, 27505, 1}, // lower rate first
      {11000500, 27514, 11000500, 27505, 11000500, 27505, 1}, // higher rate first
      {10999000, 27496, 11002000, 27514, 11000500, 27505, 1}, // both lower, then both higher
      {10998499, 27505, 11000500, 27505, 11000500, 27505, 2}, // the first one just out of reach
      {11000500, 27516, 11000500, 27494, 11000500, 27505, 0},
      {1, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Frequency1 << "/" << C.SymbolRate1 << ", "
                                    << C.Frequency2 << "/" << C.SymbolRate2);
    Fetcher->LoadSatellite(-1);
    Fetcher->FeedCount = 0;
    Fetcher->SatPos = 192;
    Fetcher->AddTransponder(Tp(C.Frequency1, C.SymbolRate1, 0, 3, "A"));
    Fetcher->AddTransponder(Tp(C.Frequency2, C.SymbolRate2, 0, 3, "B"));
    AddFeed(192, Tp(C.FeedFrequency, C.FeedSymbolRate, 0, 3));
    Fetcher->MergeFeeds();
    EXPECT_EQ(Name(1), C.Marked == 1 ? "A*" : "A");
    EXPECT_EQ(Name(2), C.Marked == 2 ? "B*" : "B");
    EXPECT_EQ(Fetcher->TpCount, C.Marked == 0 ? 3 : 2);
  }
}

// Feeds merged earlier in the same call are candidates for later ones. Rate 1005 is 5 from 1000
// and 6 from 1011, so it marks transponder 1; the last, 1544, reaches only 1539. Each of the 50
// therefore ends with exactly one star.
TEST_F(FeedMergeTest, FeedsMarkTheLowestOfTheTranspondersAddedBeforeThem) {
  // Rates 11 apart become transponders of their own; rates 5 above them match two of them.
  for (int32_t K = 0; K < 50; ++K)
    AddFeed(192, Tp(11000000, 1000 + 11 * K, 0, 3, "Run"));
  for (int32_t K = 0; K < 50; ++K)
    AddFeed(192, Tp(11000000, 1005 + 11 * K, 0, 3, "Run"));
  Fetcher->MergeFeeds();
  ASSERT_EQ(Fetcher->TpCount, 50);
  EXPECT_EQ(Fetcher->ChCount, 50);
  for (int32_t K = 1; K <= 50; ++K) {
    EXPECT_EQ(Name(K), "Run*") << K;
    EXPECT_EQ(Fetcher->Transponders[K].SymbolRate, 1000 + 11 * (K - 1));
  }
}

TEST_F(FeedMergeTest, AnUnmatchedFeedBecomesATransponderWithAChannel) {
  Fetcher->AddTransponder(Tp(11000000, 27500, 0, 3));
  TChRec Existing{};
  Existing.TPNr = 1;
  Fetcher->AddChannel(Existing);
  TTpRec Feed = Tp(12500000, 6111, 1, 2, "Feeds on Astra");
  AddFeed(192, Feed);
  AddFeed(192, Tp(12501000, 6115, 1, 2, "Feeds on Astra")); // marks the one just added
  Fetcher->MergeFeeds();
  ASSERT_EQ(Fetcher->TpCount, 2);
  ASSERT_EQ(Fetcher->ChCount, 2);
  const TTpRec& Added = Fetcher->Transponders[2];
  EXPECT_EQ(Added.SatName.str(), "Feeds on Astra*");
  EXPECT_EQ(Added.Frequency, 12500000);
  EXPECT_EQ(Added.SymbolRate, 6111);
  EXPECT_EQ(Added.Position, 192);
  EXPECT_EQ(Added.Pol, 1);
  EXPECT_EQ(Added.FEC, 2);
  EXPECT_TRUE(Added.Key.empty());
  const TChRec& Ch = Fetcher->Channels[2];
  EXPECT_EQ(Ch.TPNr, 2);
  EXPECT_EQ(Ch.Name.str(), "Feeds on Astra") << "named before the mark";
  // 1 is the code the line parser gives for type T, and 15 is what StrToMode returns for a text it
  // does not know.
  EXPECT_EQ(Ch.ChType, 1);
  EXPECT_EQ(Ch.Mode, 15);
  EXPECT_TRUE(Ch.VPID.empty());
  EXPECT_TRUE(Ch.SID.empty());
}

// The merge starts at the first feed of 192 and stops at the next other position, here 235, so the
// later 192 row is not reached. The feeds of one position must therefore stand together in the
// table.
TEST_F(FeedMergeTest, OnlyTheFirstRunOfThePositionIsMerged) {
  AddFeed(130, Tp(10000000, 27500, 0, 3, "Hot Bird"));
  AddFeed(192, Tp(11000000, 27500, 0, 3, "Run"));
  AddFeed(192, Tp(11100000, 27500, 0, 3, "Run"));
  AddFeed(235, Tp(11200000, 27500, 0, 3, "Other"));
  AddFeed(192, Tp(11300000, 27500, 0, 3, "Later"));
  Fetcher->MergeFeeds(); // no transponders from the data file
  ASSERT_EQ(Fetcher->TpCount, 2);
  EXPECT_EQ(Fetcher->Transponders[1].Frequency, 11000000);
  EXPECT_EQ(Fetcher->Transponders[2].Frequency, 11100000);
  EXPECT_EQ(Fetcher->ChCount, 2);
  EXPECT_EQ(Fetcher->FeedCount, 5) << "the feed table stays as it was";
}

TEST_F(FeedMergeTest, ReloadingStartsFromTheParsedTables) {
  Option->UpdateInterval = 2.0;
  Option->ImportFeeds = true;
  TSdxFields F;
  F.Frequency = "011000000";
  // The parser turns "1" into polarisation code 0, which is what the feed at 11000000 carries;
  // without that the two would not match.
  F.Pol = "1";
  F.FEC = "3";
  F.SymbolRate = "27500";
  WriteCacheFile("0192.sdx", SdxLine(F) + "\r\n", 0.0);
  AddFeed(192, Tp(11000000, 27500, 0, 3));
  AddFeed(192, Tp(12000000, 27500, 0, 3, "Feeds on Astra"));
  // The second load must begin from the parsed file again. If it merged into the tables of the
  // first, the name would end in two stars.
  for (int K = 0; K < 2; ++K) {
    Fetcher->LoadSatellite(192);
    EXPECT_EQ(Fetcher->StatusText, "Loaded 0192.sdx from cache; 2 Transponders, 2 Channels");
    EXPECT_EQ(Name(1), "Test_Sat 1*");
    EXPECT_EQ(Name(2), "Feeds on Astra");
  }
  Option->ImportFeeds = false;
  Fetcher->LoadSatellite(192);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0192.sdx from cache; 1 Transponders, 1 Channels");
}
