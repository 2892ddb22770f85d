// The Satelliweb feed list: headers, feed lines, several rates, and the load from cache or web.
#include <algorithm>
#include <filesystem>
#include "FetcherEnv.h"
#include "platform/FileUtils.h"
#include "platform/StringList.h"
#include "settings/Options.h"
#include "tests/support/HttpFixture.h"

// Runs the parser on pages held in memory, without cache or network: Parse hands the lines to the
// fetcher, and the tests then look at FeedCount and the feeds it filled.
class FeedParseTest : public FetcherEnv {
protected:
  // Sets the count back to 0 so that each call is judged by its own page. The lines must come out
  // unchanged, so further rates may not be inserted into the page as extra lines.
  void Parse(const std::vector<std::string>& Page) {
    Fetcher->FeedCount = 0;
    Fetcher->Lines = Page;
    Fetcher->ParseFeeds();
    EXPECT_EQ(Fetcher->Lines, Page) << "the further rates are read where they stand";
  }
  // Feeds are numbered from 1 to FeedCount, so the first one is Feed(1).
  const TTpRec& Feed(int32_t K) const { return Fetcher->Feeds[static_cast<std::size_t>(K)]; }
};

TEST_F(FeedParseTest, FirstFiveLinesAreNotRead) {
  const std::string Line = FeedLine("11012", 'H', "27500", "3/4");
  Parse({Line, Line, Line, Line, Line});
  EXPECT_EQ(Fetcher->FeedCount, 0);
  // The header is among the five skipped lines, so the sixth line gives a feed that has neither
  // satellite name nor position.
  Parse({"Feeds on Hidden (19.2E)", Line, Line, Line, Line, Line});
  ASSERT_EQ(Fetcher->FeedCount, 1);
  EXPECT_TRUE(Feed(1).SatName.empty()) << "a feed ahead of any header read";
  EXPECT_EQ(Feed(1).Position, 0);
}

TEST_F(FeedParseTest, ReadsAFeedLine) {
  // The page gives the frequency without its last three digits, so 11012 is stored as 11012000.
  // Positions are tenths of a degree: 19.2 becomes 192.
  Parse(FeedPage({"Feeds on Astra (19.2&deg;E)", FeedLine("11012", 'V', "27500", "5/6")}));
  ASSERT_EQ(Fetcher->FeedCount, 1);
  EXPECT_EQ(Feed(1).SatName.str(), "Feeds on Astra");
  EXPECT_EQ(Feed(1).Position, 192);
  EXPECT_EQ(Feed(1).Frequency, 11012000);
  EXPECT_EQ(Feed(1).SymbolRate, 27500);
  EXPECT_EQ(Feed(1).Pol, 1);
  EXPECT_EQ(Feed(1).FEC, 4);
  EXPECT_TRUE(Feed(1).NID.empty());
  EXPECT_TRUE(Feed(1).Key.empty());
}

TEST_F(FeedParseTest, HeaderNamesAndPositions) {
  // West counts back from 3600, so 1.0 W gives 3590. Names are cut to 20 characters and end ahead
  // of the bracket. 21.6E becomes 215, and 5.2E and 4.8E both become 50, but the lower-case 21.6e
  // stays 216. Without text between brackets in the right order, the name is replaced and the
  // position kept.
  struct TCase {
    const char* Header;
    const char* Name;
    int32_t Position;
  };
  // Each header follows one at 13.0E, whose position an unreadable header keeps.
  const TCase Cases[] = {
      {"Feeds on Abc (19.2&deg;E)", "Feeds on Abc", 192},
      {"Feeds on Abcdefghijklmnopq (1.0&deg;W)", "Feeds on Abcdefghijk", 3590},
      {"<h3>Feeds on Hot Bird (13.0E)</h3>", "Feeds on Hot Bird", 130},
      {"Feeds on X (21.6E)", "Feeds on X", 215},
      {"Feeds on X (21.6&deg;E)", "Feeds on X", 215},
      {"Feeds on X (5.2E)", "Feeds on X", 50},
      {"Feeds on X (4.8E)", "Feeds on X", 50},
      {"Feeds on X (21.6e)", "Feeds on X", 216},
      {"Feeds on X ( 0.8W )", "Feeds on X", 3592},
      {"Feeds on X (30.0W)", "Feeds on X", 3300},
      {"Feeds on X (xyzE)", "Feeds on X", 810},
      {"Feeds on X ()", "Errore humanum est", 130},
      {"Feeds on X (&deg;)", "Errore humanum est", 130},
      {"Feeds on X", "Errore humanum est", 130},
      {"Feeds on X )19.2E(", "Errore humanum est", 130},
      {"(19.2E) Feeds on X", "", 192},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Header);
    Parse(FeedPage({"Feeds on First (13.0E)", C.Header, FeedLine("11012", 'H', "27500", "3/4")}));
    ASSERT_EQ(Fetcher->FeedCount, 1) << "header lines add no feed";
    EXPECT_EQ(Feed(1).SatName.str(), C.Name);
    EXPECT_EQ(Feed(1).Position, C.Position);
  }
  // With no earlier header there is no position to keep, so it stays 0.
  Parse(FeedPage({"Feeds on X ()", FeedLine("11012", 'H', "27500", "3/4")}));
  EXPECT_EQ(Feed(1).Position, 0) << "ahead of any other header";
}

TEST_F(FeedParseTest, LinesOfFortyCharactersOrFewerArePassedOver) {
  std::string Line = FeedLine("11012", 'H', "27500", "3/4");
  // The text that matters takes 39 characters: 24 columns, "27500" and "  FEC: 3/4". Both lines
  // therefore hold the same readable feed, and only the length, 40 against 41, decides.
  Line.resize(41, ' ');
  std::string Short = Line.substr(0, 40);
  Parse(FeedPage({Short, Line}));
  EXPECT_EQ(Fetcher->FeedCount, 1);
}

TEST_F(FeedParseTest, FrequencyAndPolarisation) {
  struct TCase {
    const char* Frequency;
    char Pol;
    int32_t ExpectFrequency; // 0: no feed
    uint8_t ExpectPol;
  };
  // Blanks around the number do no harm, but a fraction, an empty text or letters give no feed.
  // Neither does 9999999, which times 1000 would not fit into an int32_t. The lower-case 'h' is
  // not taken for 'H' and gets code 3, like 'R'.
  const TCase Cases[] = {
      {"11012", 'H', 11012000, 0}, {"  11012  ", 'V', 11012000, 1}, {"3700", 'L', 3700000, 2},
      {"11012", 'R', 11012000, 3}, {"11012", 'h', 11012000, 3},      {"11012.5", 'H', 0, 0},
      {"", 'H', 0, 0},             {"abc", 'H', 0, 0},                {"9999999", 'H', 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Frequency);
    std::string Line = FeedLine(C.Frequency, C.Pol, "27500", "3/4");
    Parse(FeedPage({Line}));
    if (C.ExpectFrequency == 0) {
      EXPECT_EQ(Fetcher->FeedCount, 0);
      continue;
    }
    ASSERT_EQ(Fetcher->FeedCount, 1);
    EXPECT_EQ(Feed(1).Frequency, C.ExpectFrequency);
    EXPECT_EQ(Feed(1).Pol, C.ExpectPol);
  }
}

TEST_F(FeedParseTest, FECTexts) {
  // Only these six texts have a code; anything else, including a list of two, gives 0. The feed
  // itself is still kept.
  const std::pair<const char*, uint8_t> Cases[] = {
      {"1/2", 1}, {"2/3", 2}, {"3/4", 3}, {"5/6", 4}, {"7/8", 5}, {"8/9", 6},
      {"4/5", 0}, {"6/7", 0}, {"", 0},    {"3/4,5/6", 0}, {"auto", 0}};
  for (const auto& [Text, Code] : Cases) {
    Parse(FeedPage({FeedLine("11012", 'H', "27500", Text)}));
    ASSERT_EQ(Fetcher->FeedCount, 1) << Text;
    EXPECT_EQ(Feed(1).FEC, Code) << Text;
  }
}

TEST_F(FeedParseTest, LinesWithoutARateGiveNoFeed) {
  // Each line has a single flaw: "fec" in lower case, a rate that is no number, a rate of 0, no
  // rate, or no equals sign. The marker is case-sensitive, and 0 counts as no rate.
  std::string NoFEC = FeedLine("11012", 'H', "27500", "3/4");
  NoFEC.replace(NoFEC.find("FEC"), 3, "fec");
  std::string NoEquals = FeedLine("11012", 'H', "27500", "3/4");
  NoEquals.replace(NoEquals.find('='), 1, " ");
  Parse(FeedPage({NoFEC, FeedLine("11012", 'H', "fast", "3/4"), FeedLine("11012", 'H', "0", "3/4"),
                  FeedLine("11012", 'H', "", "3/4"), NoEquals}));
  EXPECT_EQ(Fetcher->FeedCount, 0);
}

TEST_F(FeedParseTest, EachRateGivesAFeed) {
  Parse(FeedPage({"Feeds on A (13.0E)", FeedLine("11012", 'V', "27500,22000,6111", "2/3"),
                  FeedLine("12000", 'H', "5000", "7/8")}));
  ASSERT_EQ(Fetcher->FeedCount, 4);
  // The further rates of a line come directly after its first one, ahead of the next line of the
  // page.
  const int32_t Rates[] = {27500, 22000, 6111, 5000};
  for (int32_t K = 1; K <= 4; ++K) {
    EXPECT_EQ(Feed(K).SymbolRate, Rates[K - 1]) << K;
    EXPECT_EQ(Feed(K).SatName.str(), "Feeds on A");
    EXPECT_EQ(Feed(K).Position, 130);
  }
  // A further rate differs from the first only in the symbol rate; the remaining values come from
  // the same line.
  for (int32_t K = 2; K <= 3; ++K) {
    EXPECT_EQ(Feed(K).Frequency, Feed(1).Frequency);
    EXPECT_EQ(Feed(K).Pol, Feed(1).Pol);
    EXPECT_EQ(Feed(K).FEC, Feed(1).FEC);
  }
}

TEST_F(FeedParseTest, AShortInsertedLineIsPassedOver) {
  std::string Line = FeedLine("11012", 'V', "27500,22000", "2/3");
  Line = Line.substr(0, Line.find("2/3") + 3); // 24 + "27500,22000  FEC: 2/3"
  ASSERT_GT(Line.size(), 40u);
  // A further line is made of the first 24 columns and the text after the comma. Here the line has
  // 45 characters and its comma at index 29, which leaves 24 + 15 = 39, too short to be read. So
  // 22000 gives no feed.
  ASSERT_LE(24 + Line.size() - Line.find(',') - 1, 40u);
  Parse(FeedPage({Line}));
  ASSERT_EQ(Fetcher->FeedCount, 1);
  EXPECT_EQ(Feed(1).SymbolRate, 27500);
}

TEST_F(FeedParseTest, FurtherRatesKeepTheirFirst999Characters) {
  // Rates of four digits and 20 blanks: after the first comma come 5 characters per further
  // rate, less the last comma, then the blanks and "  FEC: 3/4".
  struct TCase {
    int32_t Rates;
    int32_t Feeds;
    uint8_t FurtherFEC;
  };
  // For 195 rates the text after the first comma has 194 * 5 - 1 + 20 + 10 = 999 characters. One
  // rate more makes 1004, and the cut takes ": 3/4"; two more make 1009, and the cut takes all of
  // "  FEC: 3/4".
  const TCase Cases[] = {
      {195, 195, 3}, // 999 characters: all kept
      {196, 196, 0}, // cut behind "FEC": the FEC text is empty
      {197, 1, 0},   // cut ahead of "FEC": the further lines have no rate part
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rates);
    std::string Rates = "1001";
    // Gives 1001, 1002 and so on, each with four digits, so that a rate also tells its place in
    // the list.
    for (int32_t K = 2; K <= C.Rates; ++K)
      Rates += "," + std::to_string(1000 + K);
    Rates += std::string(20, ' ');
    Parse(FeedPage({"Feeds on A (13.0E)", FeedLine("11012", 'V', Rates, "3/4")}));
    ASSERT_EQ(Fetcher->FeedCount, C.Feeds);
    EXPECT_EQ(Feed(1).FEC, 3);
    for (int32_t K = 1; K <= C.Feeds; ++K) {
      EXPECT_EQ(Feed(K).SymbolRate, 1000 + K);
      EXPECT_EQ(Feed(K).Frequency, 11012000);
      EXPECT_EQ(Feed(K).Pol, 1);
      EXPECT_EQ(Feed(K).SatName.str(), "Feeds on A");
      // The first feed is read from the uncut line and keeps its code 3 in every case; only the
      // further ones suffer from the cut.
      if (K > 1) {
        EXPECT_EQ(Feed(K).FEC, C.FurtherFEC) << K;
      }
    }
  }
}

TEST_F(FeedParseTest, FurtherLinesAreReadWhereTheFirstColumnsJoinTheRates) {
  // Column 20 to 24 "Feeds", and " on ..." after the comma: the further line is a header.
  std::string Header = "       11012H      Feeds=27500, on Y (19.2E)  FEC: 3/4";
  Header.resize(70, ' ');
  Parse(FeedPage({"Feeds on X (13.0E)", Header, FeedLine("12000", 'H', "5000", "1/2")}));
  ASSERT_EQ(Fetcher->FeedCount, 2);
  EXPECT_EQ(Feed(1).SymbolRate, 27500);
  EXPECT_EQ(Feed(1).SatName.str(), "Feeds on X");
  EXPECT_EQ(Feed(2).SatName.str(), "Feeds on Y");
  EXPECT_EQ(Feed(2).Position, 192);

  // Column 23 and 24 "FE", and "C" after the comma: the further line's rate part ends there.
  std::string FEC = "       11012H  SR=611 FEx,C: 5/6  FEC: 3/4";
  // The padding is needed: without it the line has 42 characters and its comma at index 25, so the
  // further line would be 24 + 16 = 40 long and be passed over.
  FEC.resize(70, ' ');
  Parse(FeedPage({FEC}));
  ASSERT_EQ(Fetcher->FeedCount, 1) << "the feed line's own rate is no number";
  EXPECT_EQ(Feed(1).SymbolRate, 611);
  // Joined, the line reads "SR=611 FEC: 5/6", so the code is 4 for 5/6 and not 3 for the 3/4
  // further on.
  EXPECT_EQ(Feed(1).FEC, 4);
  EXPECT_EQ(Feed(1).Frequency, 11012000);
}

TEST_F(FeedParseTest, ACommaWithinTheFirstColumnsKeepsTheFirstRateAndEnds) {
  // Rates that start before column 25 cannot be split by columns; every input must end.
  std::string Compact = "       11012 H SR=27500,22000 FEC: 3/4";
  Compact.resize(70, ' ');
  std::string Commas(2000, ',');
  // Overwrites 13 commas with 13 characters, so a frequency and polarisation stand in front of the
  // remaining 1987. As there is no equals sign, the line gives no feed.
  Commas.replace(0, 13, "       11012H");
  Commas += "FEC: 3/4";
  std::string AtColumn24 = "       11012H  SR=27500,22000  FEC: 3/4";
  AtColumn24.resize(70, ' ');
  // At index 23 the comma is itself within the 24 columns kept. Joining them with the text behind
  // it would give the very same line again, without end.
  ASSERT_EQ(AtColumn24.find(','), 23u);
  Parse(FeedPage({Compact, Commas, AtColumn24}));
  ASSERT_EQ(Fetcher->FeedCount, 2);
  EXPECT_EQ(Feed(1).SymbolRate, 27500);
  EXPECT_EQ(Feed(1).Frequency, 11012000);
  EXPECT_EQ(Feed(1).FEC, 3);
  EXPECT_EQ(Feed(2).SymbolRate, 27500);
  EXPECT_EQ(Feed(2).Pol, 0);

  // Column 25 is where the rates of the layout begin: split there.
  const std::string AtColumn25 = FeedLine("11012", 'H', ",22000", "3/4");
  ASSERT_EQ(AtColumn25.find(','), 24u);
  Parse(FeedPage({AtColumn25}));
  ASSERT_EQ(Fetcher->FeedCount, 1);
  EXPECT_EQ(Feed(1).SymbolRate, 22000);
}

TEST_F(FeedParseTest, EveryPageEnds) {
  // Each further line is shorter than the one it stands behind, so at most one feed per comma.
  const std::string Alphabet = " ,,,=FEC0123456789HV";
  // The fixed seed makes every run use the same lines, so a failure can be repeated.
  uint32_t Seed = 12345;
  for (int Round = 0; Round < 300; ++Round) {
    std::string Line;
    Seed = Seed * 1103515245u + 12345u;
    // Lengths run from 41 to 300, always above the forty characters that would be passed over
    // unread.
    const std::size_t Length = 41 + (Seed >> 8) % 260;
    while (Line.size() < Length) {
      Seed = Seed * 1103515245u + 12345u;
      // Uses the upper bits, as the low bits of such a generator repeat after a few steps.
      Line += Alphabet[(Seed >> 16) % Alphabet.size()];
    }
    Parse(FeedPage({Line}));
    ASSERT_LE(Fetcher->FeedCount, std::count(Line.begin(), Line.end(), ',') + 1) << Line;
  }
}

class FeedLoadTest : public FetcherEnv {
protected:
  void SetUp() override {
    FetcherEnv::SetUp();
    UseLoopback(Server.Url("/_data/"), Server.Url("/dlall.php"));
    // Cache files older than two days are downloaded again. The ages of 3 and 5 days in the tests
    // lie beyond that, and an age of 0 is fresh.
    Option->UpdateInterval = 2.0;
  }
  void Serve(int Status, const std::string& Body) {
    THttpReply Reply;
    Reply.Status = Status;
    Reply.Body = QByteArray(Body.data(), static_cast<qsizetype>(Body.size()));
    Server.SetReply("/dlall.php", Reply);
  }
  // Three feeds from two lines, as the second has two rates. The lines are joined with CR LF, the
  // form in which the cache file is written, so file and page can be compared directly.
  static std::string Page() {
    return JoinLinesCRLF(FeedPage({"Feeds on A (13.0E)", FeedLine("11012", 'V', "27500", "2/3"),
                                   FeedLine("11100", 'H', "6000,5000", "3/4")}));
  }
  TLoopbackHttpServer Server;
};

TEST_F(FeedLoadTest, LoadsAtConstructionWhenImportIsOn) {
  Serve(200, Page());
  // Must be set before MakeFetcher, as the load happens during construction.
  Option->ImportFeeds = true;
  MakeFetcher();
  EXPECT_EQ(Fetcher->FeedCount, 3);
  EXPECT_EQ(Fetcher->FileName, "dlall.php");
  EXPECT_TRUE(Fetcher->StatusText.empty()) << "the feed list sets no status text";
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Path, "/dlall.php");
  EXPECT_EQ(ReadWholeFile(CachePath("dlall.php")), Page());

  // A marker text: LoadFeeds must leave it alone, also when it reads from the cache. The request
  // count staying at 1 shows that the cache was used.
  Fetcher->StatusText = "kept";
  Fetcher->LoadFeeds(); // fresh cache now
  EXPECT_EQ(Fetcher->FeedCount, 3);
  EXPECT_EQ(Fetcher->StatusText, "kept");
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(FeedLoadTest, StaleCacheIsDownloadedAgain) {
  // The stale file holds three feeds and the server offers one, so the count tells which of the
  // two was read.
  WriteCacheFile("dlall.php", Page(), 3.0);
  Serve(200, JoinLinesCRLF(FeedPage({FeedLine("12000", 'H', "5000", "1/2")})));
  Fetcher->LoadFeeds();
  EXPECT_EQ(Fetcher->FeedCount, 1);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(FeedLoadTest, FailedReloadEmptiesTheTable) {
  Serve(200, Page());
  Fetcher->LoadFeeds();
  ASSERT_EQ(Fetcher->FeedCount, 3);
  // Two ways to fail: a reply with status 200 but only ten characters, and a good page under
  // status 404. Both must empty the table and leave no cache file, not even the old one.
  for (const auto& [Status, Body] : {std::pair<int, std::string>{200, "0123456789"},
                                     {404, Page()}}) {
    SetFileAgeDays(CachePath("dlall.php"), 5.0);
    Serve(Status, Body);
    Fetcher->LoadFeeds();
    EXPECT_EQ(Fetcher->FeedCount, 0) << Status;
    EXPECT_FALSE(std::filesystem::exists(CachePath("dlall.php")));
    // Puts the file back, as the next round ages it and it was removed by the failed load.
    WriteCacheFile("dlall.php", Page(), 0.0);
  }
}

TEST_F(FeedLoadTest, UnreadableCacheFileReachesTheCaller) {
  // On Linux this file can be opened, but reading from its start fails. So the cache file exists
  // and the error comes from the read itself.
  std::filesystem::create_symlink("/proc/self/mem", CachePath("dlall.php"));
  EXPECT_THROW(Fetcher->LoadFeeds(), ECacheReadError);
  Option->ImportFeeds = true;
  // With the import on, the same error leaves the constructor.
  EXPECT_THROW(MakeFetcher(), ECacheReadError);
  // An unreadable cache file is reported and not replaced by a download.
  EXPECT_TRUE(Server.Requests().empty());
}
