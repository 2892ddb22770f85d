// Cache files and downloaded bodies as text: read whole, split into lines, written with CR LF;
// written as regular files whatever link stands in their place, and clear of old temporaries.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "FetcherEnv.h"
#include "platform/FileUtils.h"
#include "settings/Options.h"
#include "tests/support/HttpFixture.h"
#include "tests/support/TestFiles.h"
#include "websources/CacheDownload.h"

using CacheFilesTest = FetcherEnv;

namespace {
struct TFileState {
  bool Exists = false;
  bool IsLink = false;
  bool IsRegular = false;
  mode_t Mode = 0;
};

TFileState StateOf(const std::string& Path) {
  struct stat St{};
  TFileState State;
  State.Exists = lstat(Path.c_str(), &St) == 0;
  State.IsLink = State.Exists && S_ISLNK(St.st_mode);
  State.IsRegular = State.Exists && S_ISREG(St.st_mode);
  State.Mode = St.st_mode & 07777;
  return State;
}


// Sets the umask for the life of the object.
class TScopedUmask {
public:
  explicit TScopedUmask(mode_t Mask) : FOld(umask(Mask)) {}
  ~TScopedUmask() { umask(FOld); }

private:
  mode_t FOld;
};
} // namespace

// What stood behind the link: a file of the user's outside the cache folder, or nothing yet.
class CacheLinkTest : public FetcherEnv {
protected:
  void SetUp() override {
    FetcherEnv::SetUp();
    Outside = Dir.path().toStdString() + "/outside/";
    ASSERT_TRUE(ForceDirectories(Outside));
  }
  void MakeUsersFile(const std::string& Path) {
    WriteFileAtomic(Path, UsersText);
    ASSERT_EQ(chmod(Path.c_str(), 0600), 0);
    SetFileAgeDays(Path, 10.0); // stale, should the cache look through the link
  }
  void ExpectUntouched(const std::string& Target, bool Existed) {
    if (!Existed) {
      EXPECT_FALSE(StateOf(Target).Exists) << "created through the link";
      return;
    }
    EXPECT_TRUE(StateOf(Target).IsRegular);
    EXPECT_EQ(StateOf(Target).Mode, 0600u);
    EXPECT_EQ(ReadWholeFile(Target), UsersText);
  }

  const std::string UsersText = "ssh-ed25519 AAAAC3Nza user@host\n";
  std::string Outside;
};

TEST_F(CacheLinkTest, AWriteReplacesALinkByARegularFileAndLeavesWhatItNamed) {
  enum TTarget { Missing, UsersFile, Folder };
  const std::pair<const char*, TTarget> Cases[] = {
      {"dangling link", Missing}, {"link to a file", UsersFile}, {"link to a folder", Folder}};
  const TScopedUmask Mask(022);
  for (const auto& [Label, Kind] : Cases) {
    SCOPED_TRACE(Label);
    const std::string Cache = CachePath("0192.sdx");
    const std::string Target = Outside + (Kind == Folder ? "folder" : "authorized_keys");
    std::filesystem::remove_all(Target);
    DeleteFile(Cache);
    if (Kind == UsersFile) MakeUsersFile(Target);
    if (Kind == Folder) {
      ASSERT_TRUE(ForceDirectories(Target));
    }
    ASSERT_EQ(symlink(Target.c_str(), Cache.c_str()), 0);

    WriteCacheLines(Cache, {"from the web"});
    const TFileState Written = StateOf(Cache);
    EXPECT_TRUE(Written.IsRegular);
    EXPECT_EQ(Written.Mode, 0644u) << "a new file's mode, not one taken through the link";
    EXPECT_EQ(ReadWholeFile(Cache), "from the web\r\n");
    if (Kind == Folder) {
      EXPECT_TRUE(SortedEntries(Target).empty());
    } else {
      ExpectUntouched(Target, Kind == UsersFile);
    }
  }
}

TEST_F(CacheLinkTest, ARegularCacheFileKeepsItsMode) {
  const std::string Cache = CachePath("0192.sdx");
  WriteCacheText(Cache, "old\r\n");
  ASSERT_EQ(chmod(Cache.c_str(), 0640), 0);
  WriteCacheText(Cache, "new\r\n");
  EXPECT_EQ(StateOf(Cache).Mode, 0640u);
  EXPECT_EQ(ReadWholeFile(Cache), "new\r\n");
}

// Downloads from a loopback server; a link may be planted while the body is on its way.
class CacheDownloadTest : public CacheLinkTest {
protected:
  void SetUp() override {
    CacheLinkTest::SetUp();
    UseLoopback(Server.Url("/_data/"), Server.Url("/dlall.php"));
    Option->UpdateInterval = 2.0;
  }
  // The body goes out a byte at a time, so the load is still receiving when the link appears.
  void Serve(const std::string& Path, bool Slowly) {
    THttpReply Reply;
    Reply.Body = QByteArray(Body.data(), static_cast<qsizetype>(Body.size()));
    if (Slowly) {
      Reply.DripIntervalMs = 20;
      Reply.DripBodyOnly = true;
    }
    Server.SetReply(Path, Reply);
  }
  // Plants the link as soon as the server has the request, up to 10 s; true when it stood
  // before the load wrote its file, as symlink() refuses a name that is taken.
  std::thread PlantOnRequest(const std::string& Target, const std::string& Link, std::atomic<bool>& Planted) {
    return std::thread([this, Target, Link, &Planted] {
      const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (Server.Requests().empty() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Planted = !Server.Requests().empty() && symlink(Target.c_str(), Link.c_str()) == 0;
    });
  }

  const std::string Body = "SATCODX103 no data line, cached all the same\r\n";
  TLoopbackHttpServer Server;
};

TEST_F(CacheDownloadTest, ADownloadWritesARegularFileWhereALinkStood) {
  struct TCase {
    const char* Label;
    const char* CacheName;
    bool TargetExists;
    bool PlantedDuringDownload; // after the freshness check, right before the write
  };
  const TCase Cases[] = {
      {"dangling link", "0192.sdx", false, false},
      {"link to a file", "0192.sdx", true, false},
      {"dangling link during the download", "0192.sdx", false, true},
      {"link to a file during the download", "0192.sdx", true, true},
      {"feed list, dangling link", "dlall.php", false, false},
      {"feed list, link to a file during the download", "dlall.php", true, true},
  };
  const TScopedUmask Mask(022);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Label);
    const std::string Cache = CachePath(C.CacheName);
    const std::string Target = Outside + "authorized_keys";
    DeleteFile(Cache);
    DeleteFile(Target);
    if (C.TargetExists) MakeUsersFile(Target);
    const bool FeedList = std::string(C.CacheName) == "dlall.php";
    Serve(FeedList ? "/dlall.php" : "/_data/0192.sdx", C.PlantedDuringDownload);
    Server.ClearRequests();

    std::atomic<bool> Planted = false;
    std::thread Planter;
    if (C.PlantedDuringDownload)
      Planter = PlantOnRequest(Target, Cache, Planted);
    else
      ASSERT_EQ(symlink(Target.c_str(), Cache.c_str()), 0);
    if (FeedList)
      Fetcher->LoadFeeds();
    else
      Fetcher->LoadSatellite(192);
    if (Planter.joinable()) {
      Planter.join();
      EXPECT_TRUE(Planted) << "the link did not stand before the write";
    }

    ASSERT_EQ(Server.Requests().size(), 1u);
    if (!FeedList) {
      EXPECT_EQ(Fetcher->StatusText, "Loaded 0192.sdx from web; 0 Transponders, 0 Channels");
    }
    const TFileState Written = StateOf(Cache);
    EXPECT_TRUE(Written.IsRegular);
    EXPECT_EQ(Written.Mode, 0644u);
    EXPECT_EQ(ReadWholeFile(Cache), Body);
    ExpectUntouched(Target, C.TargetExists);
  }
}

TEST_F(CacheDownloadTest, ADownloadRemovesOnlyStaleTemporariesOfItsFile) {
  const std::pair<const char*, double> Leftovers[] = {
      {"0192.sdx.tmp-a1B2c3", 120}, // a write that was cut short
      {"0192.sdx.tmp-D4e5F6", 5},   // maybe another instance's write in flight
      {"0192.sdx.orig", 3600},      // the user's
      {"0192.sdx.x7Y8z9", 3600},    // the old naming: cannot be told from a user's file
      {"0030.sdx.tmp-a1B2c3", 120}, // another file's, left for that file's next write
  };
  for (const auto& [Name, AgeSeconds] : Leftovers)
    WriteCacheFile(Name, std::string(1000, 'x'), AgeSeconds / 86400);
  Serve("/_data/0192.sdx", false);
  Fetcher->LoadSatellite(192);
  EXPECT_EQ(Fetcher->StatusText, "Loaded 0192.sdx from web; 0 Transponders, 0 Channels");
  EXPECT_EQ(SortedEntries(Fetcher->CacheDir),
            (std::vector<std::string>{"0030.sdx.tmp-a1B2c3", "0192.sdx", "0192.sdx.orig",
                                      "0192.sdx.tmp-D4e5F6", "0192.sdx.x7Y8z9"}));
}

TEST_F(CacheFilesTest, ReadsTheWholeFileIntoTheGivenText) {
  const std::string Long(200000, 'x');
  WriteCacheFile("long.sdx", Long, 0);
  // The explicit length keeps the NUL in the text; built from the literal alone, the string would
  // end after "ab".
  WriteCacheFile("short.sdx", std::string("ab\0\r\n", 5), 0);
  WriteCacheFile("empty.sdx", "", 0);
  // One string serves all three reads, from long to empty, so leftovers of an earlier read would
  // show.
  std::string Text = "left over";
  ReadCacheText(CachePath("long.sdx"), Text);
  EXPECT_EQ(Text, Long);
  ReadCacheText(CachePath("short.sdx"), Text);
  EXPECT_EQ(Text, std::string("ab\0\r\n", 5)) << "nothing of the longer file stays";
  ReadCacheText(CachePath("empty.sdx"), Text);
  EXPECT_EQ(Text, "");
}

TEST_F(CacheFilesTest, AFileThatCannotBeReadRaisesAnErrorNamingIt) {
  const std::string Missing = CachePath("missing.sdx");
  // A folder exists under its path yet cannot be read as a file, so an existence check alone would
  // not catch it.
  std::filesystem::create_directory(CachePath("folder.sdx"));
  for (const std::string& Path : {Missing, CachePath("folder.sdx")}) {
    std::string Text;
    try {
      ReadCacheText(Path, Text);
      ADD_FAILURE() << "no error for " << Path;
    } catch (const ECacheReadError& E) {
      EXPECT_NE(std::string(E.what()).find(Path), std::string::npos) << E.what();
    }
    EXPECT_THROW(ReadCacheLines(Path), ECacheReadError);
  }
}

TEST_F(CacheFilesTest, TheFeedListStopsAtANulWhereDataFilesGoOn) {
  // The length 21 counts the NUL inside the second line. Reading as lines ends there and loses
  // "three" and "four".
  const std::string Text("one\r\ntwo\0three\r\nfour\n", 21);
  WriteCacheFile("dlall.php", Text, 0);
  EXPECT_EQ(ReadCacheLines(CachePath("dlall.php")), (TStringList{"one", "two"}));
  const QByteArray Body(Text.data(), static_cast<qsizetype>(Text.size()));
  EXPECT_EQ(BodyLines(Body), (TStringList{"one", "two"}));
  EXPECT_EQ(BodyTextCRLF(Body), std::string("one\r\ntwo\0three\r\nfour\r\n", 22));
  // A lone CR ends a line as well, and a last line without an ending gets one.
  EXPECT_EQ(BodyTextCRLF(QByteArray("a\rb")), "a\r\nb\r\n");
}
