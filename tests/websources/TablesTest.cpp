// The three tables: numbering from 1, growth by 20, emptying by count, and the short texts.
#include <cstring>
#include "FetcherEnv.h"

namespace {
// The frequency serves as a mark: it also goes into the satellite name, so a test can tell by
// either field which append an entry came from.
TTpRec Transponder(int32_t Frequency) {
  TTpRec Tp{};
  Tp.Frequency = Frequency;
  Tp.SymbolRate = 27500;
  Tp.SatName = "Sat " + std::to_string(Frequency);
  return Tp;
}
} // namespace

using TablesTest = FetcherEnv;

// Even the unused element 0 is absent until the first append.
TEST_F(TablesTest, StartsEmptyWithoutStorage) {
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_EQ(Fetcher->TpCapacity, 0);
  EXPECT_TRUE(Fetcher->Transponders.empty());
  EXPECT_EQ(Fetcher->ChCapacity, 0);
  EXPECT_TRUE(Fetcher->Channels.empty());
  EXPECT_EQ(Fetcher->FeedCapacity, 0);
  EXPECT_TRUE(Fetcher->Feeds.empty());
}

TEST_F(TablesTest, GrowsByTwentyOnceTheCountReachesTheCapacity) {
  for (int32_t K = 1; K <= 60; ++K) {
    Fetcher->AddTransponder(Transponder(K));
    // Integer division puts the step on the append that fills the table: 19 gives 20, 20 already
    // gives 40, and 60 gives 80. One free place is thus left after each append.
    const int32_t Capacity = 20 * (K / 20 + 1);
    ASSERT_EQ(Fetcher->TpCount, K);
    ASSERT_EQ(Fetcher->TpCapacity, Capacity) << "after append " << K;
    // One element more than the capacity, because entries are numbered from 1 and index 0 is left
    // unused.
    ASSERT_EQ(Fetcher->Transponders.size(), static_cast<std::size_t>(Capacity) + 1);
    ASSERT_EQ(Fetcher->Transponders[K].Frequency, K);
    ASSERT_LT(Fetcher->TpCount, Fetcher->TpCapacity);
  }
  EXPECT_EQ(Fetcher->Transponders[0].Frequency, 0) << "index 0 is never written";
  // After 60 appends the capacity is 80, so element 61 exists but has not been filled.
  EXPECT_EQ(Fetcher->Transponders[61].Frequency, 0) << "grown elements are zeros";
}

TEST_F(TablesTest, ChannelTableFollowsTheSameRule) {
  TChRec Ch{};
  Ch.Name = "One";
  Fetcher->AddChannel(Ch);
  EXPECT_EQ(Fetcher->ChCount, 1);
  EXPECT_EQ(Fetcher->ChCapacity, 20);
  EXPECT_EQ(Fetcher->Channels.size(), 21u);
  EXPECT_EQ(Fetcher->Channels[1].Name.str(), "One");
}

TEST_F(TablesTest, EmptyingKeepsCapacityAndStorage) {
  for (int32_t K = 1; K <= 30; ++K)
    Fetcher->AddTransponder(Transponder(K));
  // The 30 appends had raised the capacity to 40; emptying resets just the count, which alone
  // tells the valid entries from old ones.
  Fetcher->LoadSatellite(-1); // empties the tables and loads nothing
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_EQ(Fetcher->TpCapacity, 40);
  EXPECT_EQ(Fetcher->Transponders.size(), 41u);
  Fetcher->AddTransponder(Transponder(1000));
  EXPECT_EQ(Fetcher->TpCount, 1);
  EXPECT_EQ(Fetcher->Transponders[1].Frequency, 1000);
  EXPECT_EQ(Fetcher->Transponders[2].Frequency, 2) << "old entries stay until overwritten";
  EXPECT_EQ(Fetcher->TpCapacity, 40);
}

TEST_F(TablesTest, AppendingAnOwnEntryWhileGrowingCopiesIt) {
  for (int32_t K = 1; K <= 19; ++K)
    Fetcher->AddTransponder(Transponder(K));
  // The argument lies in the very storage that this append enlarges, so its value must be kept
  // until the move is done.
  Fetcher->AddTransponder(Fetcher->Transponders[5]); // the 20th append grows the storage
  ASSERT_EQ(Fetcher->TpCapacity, 40);
  // Compares whole records byte by byte, including what lies behind the end of the short texts.
  EXPECT_EQ(std::memcmp(&Fetcher->Transponders[20], &Fetcher->Transponders[5], sizeof(TTpRec)), 0);
  EXPECT_EQ(Fetcher->Transponders[20].SatName.str(), "Sat 5");
}

TEST(ShortStringTest, KeepsTheFirstCharactersOfALongerText) {
  TShortString<21> S{};
  // 25 characters go into a text of 21, so the last four are dropped.
  S = std::string("1234567890123456789012345");
  EXPECT_EQ(S.str(), "123456789012345678901");
  S = std::string("short");
  EXPECT_EQ(S.str(), "short");
  S = std::string();
  EXPECT_TRUE(S.empty());
}

TEST(ShortStringTest, AnEmptyTextCopiesNothing) {
  TShortString<5> S{};
  S = "abc";
  S = std::string_view(); // no characters and no storage behind them
  EXPECT_TRUE(S.empty());
  // Here there is storage behind the view but its length is 0; the length decides, not the
  // pointer.
  S = std::string_view("xyz", 0);
  EXPECT_EQ(S.str(), "");
}

TEST(ShortStringTest, ARecordDeclaredWithoutBracesHoldsEmptyTexts) {
  // Left without braces on purpose: the texts must be empty through the types' own initialisation.
  TTpRec Tp;
  TChRec Ch;
  EXPECT_TRUE(Tp.SatName.empty());
  EXPECT_TRUE(Tp.Key.empty());
  EXPECT_TRUE(Ch.Name.empty());
  EXPECT_TRUE(Ch.Country.empty());
}

TEST_F(TablesTest, TheFeedTableAppendsACopyOfItsOwnEntryWhileGrowing) {
  for (int32_t K = 1; K <= 19; ++K)
    AppendToTable(Fetcher->Feeds, Fetcher->FeedCount, Fetcher->FeedCapacity, Transponder(K));
  // Same case as for the transponders, but calling the shared append directly with the feed
  // table's own count and capacity. The 20th append grows the storage that holds entry 7.
  AppendToTable(Fetcher->Feeds, Fetcher->FeedCount, Fetcher->FeedCapacity, Fetcher->Feeds[7]);
  ASSERT_EQ(Fetcher->FeedCapacity, 40);
  EXPECT_EQ(std::memcmp(&Fetcher->Feeds[20], &Fetcher->Feeds[7], sizeof(TTpRec)), 0);
  EXPECT_EQ(Fetcher->Feeds[20].SatName.str(), "Sat 7");
}
