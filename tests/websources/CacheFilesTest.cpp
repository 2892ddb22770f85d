// Cache files and downloaded bodies as text: read whole, split into lines, written with CR LF.
#include <filesystem>
#include "FetcherEnv.h"
#include "websources/CacheDownload.h"

using CacheFilesTest = FetcherEnv;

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
