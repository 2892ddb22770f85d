// File writes on real files in a temporary folder: raw path bytes, and what a replace keeps.
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/FileUtils.h"
#include "tests/support/TestFiles.h"

namespace {

// Runs the file helpers against a real folder that is made anew for each test and removed with it.
// Root is filled in by SetUp, so tests build their paths only after it has run. The tests write
// through WriteFileAtomic and then compare the bytes, the permissions or the folder's sorted
// listing. Such a listing names the whole content, so a stray temporary fails a test just as a
// lost file does.
class FileUtilsTest : public ::testing::Test {
protected:
  QTemporaryDir Dir;
  std::string Root;

  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Root = Dir.path().toStdString() + "/";
  }
  // QTemporaryDir cannot name a folder that is not UTF-8, so such a folder goes here.
  void TearDown() override { std::filesystem::remove_all(Root + "caf\xE9"); }
  // stat follows links, so for a link this gives the target's permissions. The mask drops the file
  // type bits, leaving a value such as 0640.
  static mode_t Mode(const std::string& Path) {
    struct stat St{};
    EXPECT_EQ(stat(Path.c_str(), &St), 0) << Path;
    return St.st_mode & 0777;
  }
};

TEST_F(FileUtilsTest, AFolderNamedInLatin1TakesFoldersAndWrites) {
  // A lone E9 byte before the slash is not valid UTF-8, so a path that passed through a Unicode
  // string on its way would name another folder.
  const std::string Cafe = Root + "caf\xE9/";
  ASSERT_TRUE(ForceDirectories(Cafe + "SatcoDX/"));
  EXPECT_TRUE(DirectoryExists(Cafe + "SatcoDX"));
  WriteFileAtomic(Cafe + "quillorn.ini", "[S]\r\n");
  SaveLinesToFile(Cafe + "SatcoDX/0192.sdx", {"line"});
  EXPECT_EQ(ReadFileBytes(Cafe + "quillorn.ini"), "[S]\r\n");
  EXPECT_EQ(ReadFileBytes(Cafe + "SatcoDX/0192.sdx"), "line\r\n");
  // The very bytes of the name, not a replacement character in their place.
  EXPECT_EQ(SortedEntries(Root), std::vector<std::string>{"caf\xE9"});
}

TEST_F(FileUtilsTest, ForceDirectoriesMakesEveryLevelAndFailsOnAFile) {
  EXPECT_TRUE(ForceDirectories(Root + "a/b/c"));
  EXPECT_TRUE(DirectoryExists(Root + "a/b/c"));
  EXPECT_TRUE(ForceDirectories(Root + "a/b/c/")); // already there
  WriteFileAtomic(Root + "file", "x");
  // A regular file in the middle of the path cannot hold a folder; the failure comes back as
  // false, not as an exception.
  EXPECT_FALSE(ForceDirectories(Root + "file/sub"));
  EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(FileUtilsTest, AReplaceKeepsPermissionsAndLinksAndLeavesNoTemporaryFile) {
  const std::string Plain = Root + "plain.ini";
  WriteFileAtomic(Plain, "old");
  // 0640 is neither the 0600 of a private temporary nor the 0644 a new file gets under mask 022,
  // so finding it again shows it was carried over.
  ASSERT_EQ(chmod(Plain.c_str(), 0640), 0);
  WriteFileAtomic(Plain, "new");
  EXPECT_EQ(ReadFileBytes(Plain), "new");
  EXPECT_EQ(Mode(Plain), 0640u);

  // A link is followed: its target takes the text and the link stays a link.
  ASSERT_EQ(symlink("plain.ini", (Root + "link.ini").c_str()), 0);
  WriteFileAtomic(Root + "link.ini", "through the link");
  struct stat Link{};
  // lstat looks at the link itself; stat would report the regular file behind it.
  ASSERT_EQ(lstat((Root + "link.ini").c_str(), &Link), 0);
  EXPECT_TRUE(S_ISLNK(Link.st_mode));
  EXPECT_EQ(ReadFileBytes(Plain), "through the link");

  // A new file gets the usual permissions under the file mask.
  const mode_t Mask = umask(022);
  // The mask belongs to the whole process, so it is put back right after this write. 0666 without
  // 022 gives 0644.
  WriteFileAtomic(Root + "fresh.ini", "");
  umask(Mask);
  EXPECT_EQ(Mode(Root + "fresh.ini"), 0644u);
  EXPECT_EQ(SortedEntries(Root), (std::vector<std::string>{"fresh.ini", "link.ini", "plain.ini"}));
}

TEST_F(FileUtilsTest, ATemporaryIsNamedAfterTheFileWithSixLettersOrDigits) {
  // Nonblocking, so the read loop below ends once the queue is empty instead of waiting forever.
  const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(Watch, 0);
  // The watch must exist before the first write. IN_MOVED_FROM reports the name a file had before
  // its rename, so both lists hold temporary names and can be compared in order.
  ASSERT_GE(inotify_add_watch(Watch, Root.c_str(), IN_CREATE | IN_MOVED_FROM), 0);
  for (int K = 0; K < 20; ++K) WriteFileAtomic(Root + "quillorn.ini", "[S]\r\n");
  std::vector<std::string> Created, Renamed;
  alignas(inotify_event) char Buffer[65536];
  ssize_t N;
  while ((N = read(Watch, Buffer, sizeof Buffer)) > 0)
    for (ssize_t At = 0; At < N;) {
      const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
      (Event->mask & IN_CREATE ? Created : Renamed).emplace_back(Event->name);
      // Records vary in length: len counts the name with its padding, and the next header starts
      // after it.
      At += static_cast<ssize_t>(sizeof(inotify_event) + Event->len);
    }
  close(Watch);
  // The first write creates the file from its temporary, so every creation is a temporary.
  ASSERT_EQ(Created.size(), 20u);
  EXPECT_EQ(Renamed, Created) << "each temporary becomes the file";
  const std::string Head = "quillorn.ini.tmp-";
  const auto IsLetterOrDigit = [](char C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9');
  };
  for (const std::string& Name : Created) {
    EXPECT_EQ(Name.size(), Head.size() + 6) << Name;
    EXPECT_EQ(Name.substr(0, Head.size()), Head) << Name;
    // EXPECT lets the test go on after a wrong size, and substr throws when it starts past the
    // end, hence the min.
    const std::string Random = Name.substr(std::min(Head.size(), Name.size()));
    EXPECT_TRUE(std::all_of(Random.begin(), Random.end(), IsLetterOrDigit)) << Name;
  }
}

TEST_F(FileUtilsTest, AWriteRemovesOnlyOldTemporariesOfItsOwnFile) {
  enum TKind { Regular, Folder, Link };
  struct TCase {
    std::string Name;
    TKind Kind;
    int AgeSeconds;
    bool Stays;
  };
  // Ages 70 and 50 bracket the limit. Five characters, seven, a dash or a non-ASCII byte each
  // break the six-character ending, while dir123 and link12 fit it and stay only for their kind.
  // The E9 literal is split because the c after it would be read as another hex digit.
  const TCase Cases[] = {
      {"quillorn.ini.tmp-aB3xY9", Regular, 70, false},
      {"quillorn.ini.tmp-000000", Regular, 86400, false},
      {"quillorn.ini.tmp-Zz9Zz9", Regular, 50, true}, // maybe another instance's write in flight
      {"quillorn.ini.tmp-abc12", Regular, 3600, true},
      {"quillorn.ini.tmp-abc1234", Regular, 3600, true},
      {"quillorn.ini.tmp-ab-c12", Regular, 3600, true},
      {"quillorn.ini.tmp-ab\xE9" "c12", Regular, 3600, true},
      {"quillorn.ini.TMP-abcdef", Regular, 3600, true},
      {"quillorn.ini.abcdef", Regular, 3600, true}, // cannot be told from a user's file
      {"quillorn.ini.backup", Regular, 3600, true},
      {"other.ini.tmp-abcdef", Regular, 3600, true},
      {"xquillorn.ini.tmp-abcdef", Regular, 3600, true},
      {"quillorn.ini.tmp-dir123", Folder, 3600, true},
      {"quillorn.ini.tmp-link12", Link, 3600, true},
  };
  std::ofstream(Root + "linked") << "kept";
  std::vector<std::string> Expected{"linked", "quillorn.ini"};
  for (const TCase& C : Cases) {
    const std::string Path = Root + C.Name;
    if (C.Kind == Regular) {
      std::ofstream(Path) << "left over";
    } else if (C.Kind == Folder) {
      ASSERT_TRUE(ForceDirectories(Path));
    } else {
      ASSERT_EQ(symlink("linked", Path.c_str()), 0);
    }
    // Set after the entry is made, since creating and writing it stamps it with the current time.
    SetAgeSeconds(Path, C.AgeSeconds);
    if (C.Stays) Expected.push_back(C.Name);
  }
  // The table is not in name order, and the listing it is compared with is sorted.
  std::sort(Expected.begin(), Expected.end());
  WriteFileAtomic(Root + "quillorn.ini", "[S]\r\n");
  EXPECT_EQ(SortedEntries(Root), Expected);
  EXPECT_EQ(ReadFileBytes(Root + "linked"), "kept");
  EXPECT_EQ(ReadFileBytes(Root + "quillorn.ini"), "[S]\r\n");
}

TEST_F(FileUtilsTest, AFailedReplaceNamesTheFileAndKeepsTheOldOne) {
  ASSERT_TRUE(ForceDirectories(Root + "folder"));
  // The first path cannot be replaced by a file because it is a folder; the second has no parent
  // folder to hold a file.
  const std::string Cases[] = {Root + "folder", Root + "missing/file.ini"};
  for (const std::string& Path : Cases) {
    SCOPED_TRACE(Path);
    try {
      WriteFileAtomic(Path, "x");
      ADD_FAILURE() << "the write should have failed";
    } catch (const EInOutError& E) {
      EXPECT_NE(std::string(E.what()).find("\"" + Path + "\""), std::string::npos) << E.what();
    }
  }
  EXPECT_TRUE(DirectoryExists(Root + "folder"));
  // Neither a temporary nor the missing parent may be left behind.
  EXPECT_EQ(SortedEntries(Root), std::vector<std::string>{"folder"});
  EXPECT_TRUE(SortedEntries(Root + "folder").empty());
}

} // namespace
