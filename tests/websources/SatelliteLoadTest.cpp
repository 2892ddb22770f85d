// A satellite load against a loopback HTTP server and cache files of set ages.
#include <filesystem>
#include <fstream>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <QEventLoop>
#include <QTimer>
#include "FetcherEnv.h"
#include "platform/FileUtils.h"
#include "settings/Options.h"
#include "tests/support/HttpFixture.h"

namespace {
// Both lines share frequency and polarisation and differ in the name, hence the "1 Transponders, 2
// Channels" in the tests below.
std::string TwoChannelBody(const std::string& LineEnd) {
  TSdxFields Second;
  Second.NameHead = "Second";
  return SdxLine(TSdxFields{}) + LineEnd + SdxLine(Second) + LineEnd;
}
} // namespace

class SatelliteLoadTest : public FetcherEnv {
protected:
  void SetUp() override {
    // The base class sets up the folder, settings and fetcher first; the lines after it change
    // those settings.
    FetcherEnv::SetUp();
    UseLoopback(Server.Url("/_data/"), Server.Url("/dlall.php"));
    // The interval is in days; the cache ages in these tests are chosen around this value.
    Option->UpdateInterval = 2.0;
  }
  void Serve(const std::string& FileName, int Status, const std::string& Body) {
    THttpReply Reply;
    Reply.Status = Status;
    // The size is passed along so that a NUL byte inside the body doesn't end it.
    Reply.Body = QByteArray(Body.data(), static_cast<qsizetype>(Body.size()));
    Server.SetReply("/_data/" + FileName, Reply);
  }
  std::string Address(const std::string& FileName) const { return Server.Url("/_data/" + FileName); }

  // The test framework builds a new fixture for each test, so the list of requests starts empty.
  TLoopbackHttpServer Server;
};

TEST_F(SatelliteLoadTest, FreshCacheIsUsedWithoutDownload) {
  // The third age is one minute short of the two-day interval. A file from the future has a
  // negative age, which is below the interval too and counts as fresh.
  const double Ages[] = {0.0, 1.0, 2.0 - 60.0 / 86400, -3.0}; // the last is dated in the future
  for (double Age : Ages) {
    WriteCacheFile("0030.sdx", TwoChannelBody("\r\n"), Age);
    Fetcher->LoadSatellite(30);
    EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from cache; 1 Transponders, 2 Channels")
        << "age " << Age;
  }
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(Fetcher->SatPos, 30);
  EXPECT_EQ(Fetcher->FileName, "0030.sdx");
}

TEST_F(SatelliteLoadTest, CacheAgeTakesTheFileTimeToTwoSeconds) {
  // A file written 1.9 s after an even local second counts from that even second.
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  std::tm Local{};
  localtime_r(&Now.tv_sec, &Local);
  // A few seconds back, so that no change of the local offset lies in between.
  const int64_t Before = static_cast<int64_t>(Now.tv_sec) + Local.tm_gmtoff - 10;
  // Rounds down to an even second, so 1001 becomes 1000. Adding 2 before the second remainder
  // keeps the result 0 or 1 for negative values as well.
  const int64_t EvenLocal = Before - ((Before % 2) + 2) % 2;
  // Ends up between 10 and 12 seconds, because of the 10 taken off above and the rounding.
  const double SinceEven = static_cast<double>(Now.tv_sec) + Local.tm_gmtoff - EvenLocal + Now.tv_nsec / 1e9;
  struct TCase {
    double IntervalSeconds; // relative to the age counted from the even second
    bool FromCache;
  };
  // -0.9 s: within the interval by the exact time, past it by the two-second time.
  const TCase Cases[] = {{-0.9, false}, {+0.5, true}};
  Serve("0030.sdx", 200, TwoChannelBody("\r\n"));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.IntervalSeconds);
    const std::string Path = CachePath("0030.sdx");
    // The stream is a temporary that closes at the end of this statement; the time must be set
    // after that, or the write would replace it.
    std::ofstream(Path, std::ios::binary) << TwoChannelBody("\r\n");
    timespec Times[2];
    // Takes the local offset off again, since file times are in UTC, and adds the 1 s that makes
    // 1.9 s with the nanoseconds below.
    Times[0].tv_sec = Times[1].tv_sec = static_cast<time_t>(EvenLocal - Local.tm_gmtoff + 1);
    Times[0].tv_nsec = Times[1].tv_nsec = 900000000;
    ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
    Option->UpdateInterval = (SinceEven + C.IntervalSeconds) / 86400.0;
    Fetcher->LoadSatellite(30);
    EXPECT_EQ(Fetcher->StatusText, std::string("Loaded 0030.sdx ") + (C.FromCache ? "from cache" : "from web") +
                                       "; 1 Transponders, 2 Channels");
  }
}

TEST_F(SatelliteLoadTest, StaleCacheIsReplacedByADownload) {
  // One minute past the interval. The text differs from the served body, so the file comparison
  // below shows that it was replaced.
  WriteCacheFile("0030.sdx", "old old old old\r\n", 2.0 + 60.0 / 86400);
  Serve("0030.sdx", 200, TwoChannelBody("\r\n"));
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 1 Transponders, 2 Channels");
  EXPECT_EQ(Fetcher->PageChar, '1');
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0].Path, "/_data/0030.sdx");
  EXPECT_EQ(ReadWholeFile(CachePath("0030.sdx")), TwoChannelBody("\r\n"));

  // The file just written is fresh, so the second load is served from it and the request count
  // stays at 1.
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from cache; 1 Transponders, 2 Channels");
  EXPECT_EQ(Server.Requests().size(), 1u);
}

TEST_F(SatelliteLoadTest, LoadsFromInsideTheEventLoop) {
  Serve("0030.sdx", 200, TwoChannelBody("\r\n"));
  QEventLoop Loop;
  QTimer::singleShot(0, &Loop, [&] {
    Fetcher->LoadSatellite(30); // as a click handler would
    Loop.quit();
  });
  // A watchdog: quit() makes exec() return 0, this exit returns 1, so a load that hangs while
  // events still run fails the test.
  QTimer::singleShot(20000, &Loop, [&] { Loop.exit(1); });
  ASSERT_EQ(Loop.exec(), 0) << "the load did not return";
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 1 Transponders, 2 Channels");
}

TEST_F(SatelliteLoadTest, LineEndsOfTheBodyBecomeCRLFInTheCache) {
  for (const char* End : {"\n", "\r", "\r\n"}) {
    // For a one-character line end, End[1] is the closing NUL and prints as 0.
    SCOPED_TRACE(testing::Message() << "line end " << int(End[0]) << " " << int(End[1]));
    // Drops the last character, so the body ends without a line end, or with a lone CR in the CRLF
    // case. The cache file must end in CRLF all the same.
    Serve("0030.sdx", 200, TwoChannelBody(End).substr(0, TwoChannelBody(End).size() - 1));
    // Without this the second and third rounds would find a fresh cache and not download.
    DeleteFile(CachePath("0030.sdx"));
    Fetcher->LoadSatellite(30);
    EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 1 Transponders, 2 Channels");
    EXPECT_EQ(Fetcher->Channels[2].Name.str(), "Second  e HD");
    EXPECT_EQ(ReadWholeFile(CachePath("0030.sdx")), TwoChannelBody("\r\n"));
  }
}

TEST_F(SatelliteLoadTest, BodiesOfTenBytesOrFewerFail) {
  struct TCase {
    int Status;
    std::string Body;
    bool Accepted;
  };
  // The limit lies between 10 and 11 bytes. The status counts as well: the 404 carries a body that
  // would parse, and still fails.
  const TCase Cases[] = {
      {200, "0123456789", false}, {200, "0123456789A", true}, {200, "", false},
      {404, TwoChannelBody("\r\n"), false}, {500, "Internal server error", false},
      {301, "Moved somewhere else", false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Status << " '" << C.Body.substr(0, 12) << "'");
    WriteCacheFile("0030.sdx", TwoChannelBody("\r\n"), 10.0); // stale: deleted first
    Serve("0030.sdx", C.Status, C.Body);
    Fetcher->LoadSatellite(30);
    if (C.Accepted) {
      // Acceptance looks at status and size and not at content, so text without any valid line is
      // cached and loads as empty tables.
      EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 0 Transponders, 0 Channels");
      EXPECT_EQ(ReadWholeFile(CachePath("0030.sdx")), C.Body + "\r\n");
    } else {
      EXPECT_EQ(Fetcher->StatusText, "Error retreiving " + Address("0030.sdx"));
      EXPECT_FALSE(std::filesystem::exists(CachePath("0030.sdx")));
      EXPECT_TRUE(Fetcher->Lines.empty());
    }
    EXPECT_EQ(Fetcher->TpCount, 0);
    EXPECT_EQ(Fetcher->ChCount, 0);
  }
}

// The test relies on nothing listening on port 9 of the machine.
TEST_F(SatelliteLoadTest, UnreachableServerFails) {
  Option->SatcoDXBaseURL = "http://127.0.0.1:9/_data/";
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Error retreiving http://127.0.0.1:9/_data/0030.sdx");
  EXPECT_FALSE(std::filesystem::exists(CachePath("0030.sdx")));
}

TEST_F(SatelliteLoadTest, FailedDownloadMergesNoFeeds) {
  // Fills the feed table first. The feed's 3.0E becomes position 30, the identifier loaded below,
  // so the merge has something to add.
  Fetcher->Lines = FeedPage({"Feeds on Test (3.0E)", FeedLine("11012", 'H', "27500", "3/4")});
  Fetcher->ParseFeeds();
  ASSERT_EQ(Fetcher->FeedCount, 1);
  ASSERT_EQ(Fetcher->Feeds[1].Position, 30);
  Option->ImportFeeds = true;

  // With an entry waiting to be merged, counts of 0 show that a failed download skips the merge
  // too.
  Serve("0030.sdx", 404, "");
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_EQ(Fetcher->ChCount, 0);

  // The same feed now counts: 1 + 1 transponders and 2 + 1 channels.
  Serve("0030.sdx", 200, TwoChannelBody("\r\n"));
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 2 Transponders, 3 Channels")
      << "the counts include what the merge added";
}

TEST_F(SatelliteLoadTest, NegativeIdentifierTouchesNothing) {
  WriteCacheFile("0030.sdx", TwoChannelBody("\r\n"), 0.0);
  // A successful load comes first, so that there is a status, a file name and table entries to
  // keep or to lose.
  Fetcher->LoadSatellite(30);
  const std::string Status = Fetcher->StatusText;
  // The position is taken over and the tables and lines are emptied, while status and file name
  // stay as the last load left them.
  Fetcher->LoadSatellite(-30);
  EXPECT_EQ(Fetcher->StatusText, Status);
  EXPECT_EQ(Fetcher->FileName, "0030.sdx");
  EXPECT_EQ(Fetcher->SatPos, -30);
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_EQ(Fetcher->ChCount, 0);
  EXPECT_TRUE(Fetcher->Lines.empty());
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(SatelliteLoadTest, UnreadableFreshCacheRaisesAnErrorNamingTheFile) {
  // Reading the start of one's own memory map fails; root can read any chmod-000 file.
  const std::string Path = CachePath("0030.sdx");
  std::filesystem::create_symlink("/proc/self/mem", Path);
  ASSERT_TRUE(FileExists(Path));
  try {
    Fetcher->LoadSatellite(30);
    FAIL() << "no error raised";
  } catch (const ECacheReadError& E) {
    EXPECT_NE(std::string(E.what()).find(Path), std::string::npos) << E.what();
  }
  // The read error goes to the caller with empty tables, and no download is tried in place of the
  // unreadable file.
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(SatelliteLoadTest, CacheFolderThatCannotBeMadeFailsEveryDownload) {
  Fetcher.reset();
  std::filesystem::remove_all(Option->AppDir + "SatcoDX");
  // A plain file under this name keeps a folder of the same name from being made.
  std::ofstream(Option->AppDir + "SatcoDX") << "a file in the folder's place";
  MakeFetcher();
  Serve("0030.sdx", 200, TwoChannelBody("\r\n"));
  Fetcher->LoadSatellite(30);
  // The server answers with 200, yet a body that cannot be stored counts as a failed download and
  // is not parsed.
  EXPECT_EQ(Fetcher->StatusText, "Error retreiving " + Address("0030.sdx"));
  EXPECT_EQ(Fetcher->TpCount, 0);
  EXPECT_TRUE(Fetcher->Lines.empty());
}

TEST_F(SatelliteLoadTest, ANulByteEndsNeitherTheCacheFileNorTheBody) {
  TSdxFields First;
  First.NameHead = std::string("Das\0Erst", 8);
  std::string WithNul = SdxLine(First);
  WithNul[0] = '\0'; // the first columns are not read
  TSdxFields Second;
  Second.NameHead = "Second";
  // The middle line is a single NUL byte. It must survive in the cache but gives no channel, so
  // two channels remain.
  const std::string Body = WithNul + "\n" + std::string(1, '\0') + "\n" + SdxLine(Second) + "\n";
  const std::string Cached = WithNul + "\r\n" + std::string(1, '\0') + "\r\n" + SdxLine(Second) + "\r\n";

  Serve("0030.sdx", 200, Body);
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from web; 1 Transponders, 2 Channels");
  EXPECT_EQ(ReadWholeFile(CachePath("0030.sdx")), Cached) << "the NUL bytes are cached as they came";

  // The second load reads the same bytes back from the file, so the reading side must not stop at
  // a NUL either.
  Fetcher->LoadSatellite(30);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0030.sdx from cache; 1 Transponders, 2 Channels");
  EXPECT_EQ(Fetcher->Channels[1].Name.str(), std::string("Das\0Erste HD", 12));
  EXPECT_EQ(Fetcher->Channels[2].Name.str(), "Second  e HD");
  EXPECT_EQ(Server.Requests().size(), 1u);
}

namespace {
THttpReply Plain200(const std::string& Body) {
  return {200, QByteArray(Body.data(), static_cast<qsizetype>(Body.size())), {}, false};
}

// The reply states no length, and the closing of the connection marks the end of the body.
THttpReply EndingAtClose(THttpReply Reply) {
  Reply.CloseDelimited = true;
  return Reply;
}

THttpReply PackedHalf(QByteArray (*Encode)(const QByteArray&), const char* Coding,
                      const std::string& Body) {
  // Half of the packed bytes are sent as a complete reply, so the loss shows in the packed data
  // and not in the transfer.
  const QByteArray Packed = Encode(Plain200(Body).Body);
  return {200, Packed.left(Packed.size() / 2), {{"Content-Encoding", Coding}}, false};
}

THttpReply TwoLengths(const std::string& Body) {
  THttpReply Reply = Plain200(Body);
  // One length is right and the other is half of it, so the end of the body is ambiguous.
  Reply.Headers = {{"Content-Length", QByteArray::number(Reply.Body.size())},
                   {"Content-Length", QByteArray::number(Reply.Body.size() / 2)}};
  return Reply;
}
} // namespace

TEST_F(SatelliteLoadTest, OnlyAPlainBodyThatEndsClearlyIsCached) {
  const std::string Body =
      ReadWholeFile(QUILLORN_REALDATA_DIR "/satcodx105_telefunken_excerpt.sdx");
  ASSERT_FALSE(Body.empty());
  std::string Cached = Body;
  // Turns LF into CRLF as the cache does. After the insertion the LF stands at At + 1, so the
  // search goes on at At + 2; from At + 1 it would find the same LF forever.
  for (std::size_t At = Cached.find('\n'); At != std::string::npos; At = Cached.find('\n', At + 2))
    Cached.insert(At, 1, '\r');
  // Loading the file from the cache first yields the counts that a whole download must reach, so
  // no numbers are fixed here.
  WriteCacheFile("0192.sdx", Body, 0.0);
  Fetcher->LoadSatellite(192);
  const std::string FromCache = "Loaded 0192.sdx from cache; ";
  // Searching backwards from position 0 tests for a prefix; the text behind it is reused for the
  // expected web status.
  ASSERT_EQ(Fetcher->StatusText.rfind(FromCache, 0), 0u) << Fetcher->StatusText;
  ASSERT_GT(Fetcher->TpCount, 1);
  const std::string WholeFromWeb =
      "Loaded 0192.sdx from web; " + Fetcher->StatusText.substr(FromCache.size());

  struct TCase {
    const char* Name;
    THttpReply Reply;
    bool Whole;
  };
  const TCase Cases[] = {
      {"plain with its length", Plain200(Body), true},
      {"plain to the close", EndingAtClose(Plain200(Body)), true},
      {"gzip cut, with its length", PackedHalf(GzipEncoded, "gzip", Body), false},
      {"gzip cut, to the close", EndingAtClose(PackedHalf(GzipEncoded, "gzip", Body)), false},
      {"deflate cut, with its length", PackedHalf(DeflateEncoded, "deflate", Body), false},
      {"deflate cut, to the close",
       EndingAtClose(PackedHalf(DeflateEncoded, "deflate", Body)), false},
      {"two lengths that differ", TwoLengths(Body), false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteCacheFile("0192.sdx", Body, 10.0); // stale: deleted first
    Server.SetReply("/_data/0192.sdx", C.Reply);
    Fetcher->LoadSatellite(192);
    if (C.Whole) {
      EXPECT_EQ(Fetcher->StatusText, WholeFromWeb);
      EXPECT_EQ(ReadWholeFile(CachePath("0192.sdx")), Cached);
    } else {
      EXPECT_EQ(Fetcher->StatusText, "Error retreiving " + Address("0192.sdx"));
      // The stale copy is gone and the damaged body is not stored, so a later load cannot take
      // half a list for a fresh one.
      EXPECT_FALSE(std::filesystem::exists(CachePath("0192.sdx")));
      EXPECT_EQ(Fetcher->TpCount, 0);
    }
  }
}
