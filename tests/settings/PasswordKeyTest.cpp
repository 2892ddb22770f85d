// The password key is used only from the user's own folder and the user's own regular file:
// a key folder or key file that someone else owns or placed is neither read nor written.
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include "SettingsFixture.h"
#include "settings/Options.h"
#include "settings/PasswordVault.h"

namespace {

const std::string OneSatellite = "[SatcoDX]\r\n192=19.2E;Ku;Astra\r\n";
constexpr uid_t OtherUser = 65534; // nobody
constexpr auto AtOnce = std::chrono::seconds(5);

std::string StoredPasswordLine(const std::string& IniPath) {
  for (const std::string& Line : LoadLinesFromFile(IniPath))
    if (Line.rfind("Password=", 0) == 0) return Line;
  return "";
}

mode_t ModeOf(const std::string& Path) {
  struct stat St {};
  EXPECT_EQ(stat(Path.c_str(), &St), 0) << Path;
  return St.st_mode & 0777;
}

// Where the key would be found, and the key that opens the password in the settings file.
struct TPlace {
  std::string Dir;    // scratch room beside the settings file
  std::string Folder; // the key folder as the program names it
  std::string Key;    // the key bytes
};

void MakeFolder(const std::string& Path) { ASSERT_EQ(mkdir(Path.c_str(), 0700), 0) << Path; }
void PutKey(const std::string& Path, const std::string& Key) {
  WriteFileAtomic(Path, Key);
  ASSERT_EQ(chmod(Path.c_str(), 0600), 0);
}
void GiveAway(const std::string& Path) { ASSERT_EQ(lchown(Path.c_str(), OtherUser, OtherUser), 0) << Path; }

// Each arrangement holds a key file with the right bytes (or a thing in its place) somewhere
// the program must not take it from.
struct TArrangement {
  const char* Name;
  bool NeedsRoot; // to give files away to another user
  std::function<void(const TPlace&)> Plant;
};

const TArrangement Arrangements[] = {
    {"FolderOfAnotherUser", true,
     [](const TPlace& P) {
       MakeFolder(P.Folder);
       PutKey(P.Folder + "/password.key", P.Key);
       GiveAway(P.Folder);
     }},
    {"LinkToAFolderOfAnotherUser", true,
     [](const TPlace& P) {
       const std::string Theirs = P.Dir + "/theirs";
       MakeFolder(Theirs);
       PutKey(Theirs + "/password.key", P.Key);
       GiveAway(Theirs);
       ASSERT_EQ(symlink(Theirs.c_str(), P.Folder.c_str()), 0);
     }},
    {"LinkOfAnotherUserToOwnFolder", true,
     [](const TPlace& P) {
       const std::string Mine = P.Dir + "/mine";
       MakeFolder(Mine);
       PutKey(Mine + "/password.key", P.Key);
       ASSERT_EQ(symlink(Mine.c_str(), P.Folder.c_str()), 0);
       GiveAway(P.Folder);
     }},
    {"KeyFileOfAnotherUser", true,
     [](const TPlace& P) {
       MakeFolder(P.Folder);
       PutKey(P.Folder + "/password.key", P.Key);
       GiveAway(P.Folder + "/password.key");
     }},
    {"KeyFileIsALink", false,
     [](const TPlace& P) {
       MakeFolder(P.Folder);
       PutKey(P.Dir + "/elsewhere.key", P.Key);
       ASSERT_EQ(symlink((P.Dir + "/elsewhere.key").c_str(), (P.Folder + "/password.key").c_str()), 0);
     }},
    {"KeyFileIsAFolder", false,
     [](const TPlace& P) {
       MakeFolder(P.Folder);
       MakeFolder(P.Folder + "/password.key");
     }},
    {"KeyFileIsAFifo", false,
     [](const TPlace& P) {
       MakeFolder(P.Folder);
       ASSERT_EQ(mkfifo((P.Folder + "/password.key").c_str(), 0600), 0);
     }},
};

void PrintTo(const TArrangement& A, std::ostream* Os) { *Os << A.Name; }

class PasswordKeyTest : public SettingsFixture {
protected:
  std::string Folder() const { return ConfigHome + "/quillorn"; }
  std::string KeyFile() const { return Folder() + "/password.key"; }

  void SaveWithPassword(const std::string& Password) {
    TOption O(ProgramFile);
    O.Password = Password;
    O.SaveSettings();
  }

  // Runs Action and fails when it has not returned within a few seconds; a reader stuck on
  // a FIFO in the key's place is then set free by a writer that comes and goes.
  void ExpectReturnsAtOnce(const std::function<void()>& Action) {
    auto Done = std::async(std::launch::async, Action);
    if (Done.wait_for(AtOnce) == std::future_status::timeout) {
      ADD_FAILURE() << "did not return within " << AtOnce.count() << " s";
      for (int Tries = 0; Tries < 100 && Done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready;
           ++Tries) {
        const int Fd = open(KeyFile().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (Fd >= 0) close(Fd);
      }
    }
    Done.get();
  }
};

class KeyInTheWrongPlaceTest : public PasswordKeyTest, public ::testing::WithParamInterface<TArrangement> {};

TEST_P(KeyInTheWrongPlaceTest, IsNeitherReadNorWritten) {
  const TArrangement& A = GetParam();
  if (A.NeedsRoot && geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  WriteIni(OneSatellite);
  SaveWithPassword("secret");
  const std::string Key = ReadFileBytes(KeyFile());
  const std::string Sealed = StoredPasswordLine(IniPath);
  ASSERT_EQ(Sealed.rfind("Password=quillorn-sealed:", 0), 0u);
  std::filesystem::remove_all(ConfigHome);
  MakeFolder(ConfigHome);
  A.Plant({Dir.path().toStdString(), Folder(), Key});
  if (HasFatalFailure()) return;

  // Opening behaves as for a lost key: the stored value stays as it is, byte for byte.
  ExpectReturnsAtOnce([&] {
    TOption O(ProgramFile);
    EXPECT_EQ("Password=" + O.Password, Sealed);
    O.SaveSettings();
  });
  EXPECT_EQ(StoredPasswordLine(IniPath), Sealed);

  // Sealing fails before anything is written, and says where.
  const std::string Before = IniText();
  ExpectReturnsAtOnce([&] {
    TOption O(ProgramFile);
    O.Password = "n3w-pa55";
    try {
      O.SaveSettings();
      ADD_FAILURE() << "sealed with a key that is not the user's own";
    } catch (const Exception& E) {
      EXPECT_NE(std::string(E.what()).find(Folder()), std::string::npos) << E.what();
      EXPECT_EQ(std::string(E.what()).find("n3w-pa55"), std::string::npos);
    }
  });
  EXPECT_EQ(IniText(), Before);
}

INSTANTIATE_TEST_SUITE_P(Arrangements, KeyInTheWrongPlaceTest, ::testing::ValuesIn(Arrangements),
                         [](const ::testing::TestParamInfo<TArrangement>& Info) { return Info.param.Name; });

TEST_F(PasswordKeyTest, AFolderOfAnotherUserGetsNoKeyFile) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  MakeFolder(ConfigHome);
  MakeFolder(Folder());
  GiveAway(Folder());
  WriteIni(OneSatellite);
  const std::string Before = IniText();
  EXPECT_THROW(SaveWithPassword("secret"), Exception);
  EXPECT_FALSE(std::filesystem::exists(KeyFile()));
  EXPECT_EQ(IniText(), Before);
}

TEST_F(PasswordKeyTest, AFolderLinkOfTheUserToTheUsersOwnFolderKeepsWorking) {
  const std::string Mine = Dir.filePath("dotfiles").toStdString();
  MakeFolder(Mine);
  MakeFolder(ConfigHome);
  ASSERT_EQ(symlink(Mine.c_str(), Folder().c_str()), 0);
  SaveWithPassword("secret");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Mine + "/password.key")));
  EXPECT_EQ(TOption(ProgramFile).Password, "secret");
}

TEST_F(PasswordKeyTest, AKeyFileOthersMayReadIsClosedToThemAndStillUsed) {
  SaveWithPassword("secret");
  ASSERT_EQ(chmod(KeyFile().c_str(), 0644), 0);
  EXPECT_EQ(TOption(ProgramFile).Password, "secret");
  EXPECT_EQ(ModeOf(KeyFile()), 0600u);

  ASSERT_EQ(chmod(KeyFile().c_str(), 0660), 0);
  SaveWithPassword("another");
  EXPECT_EQ(ModeOf(KeyFile()), 0600u);
  EXPECT_EQ(TOption(ProgramFile).Password, "another");
}

} // namespace
