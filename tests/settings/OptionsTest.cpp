// The settings object: reading with defaults, page limits, the written section, the password at rest,
// a save that cannot seal the password, large update intervals, a program folder named in Latin-1.
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include "SettingsFixture.h"
#include "settings/Options.h"
#include "settings/PasswordVault.h"

namespace {

// A catalogue row keeps the seeding out of the way; these tests look at section Settings.
constexpr double Hour = 1.0 / 24;

const std::string OneSatellite = "[SatcoDX]\r\n192=19.2E;Ku;Astra\r\n";

class OptionsTest : public SettingsFixture {
protected:
  // The test framework builds a new fixture object for each test, so this copy is taken before the
  // test body can change the global separator.
  TFormatSettings Saved = FormatSettings;
  void TearDown() override {
    // Runs after a failed assertion too, so a comma set by one test cannot leak into number
    // parsing in the next.
    FormatSettings = Saved;
    SettingsFixture::TearDown();
  }
};

TEST_F(OptionsTest, NoSettingsFileGivesEveryDefault) {
  TOption O(ProgramFile);
  EXPECT_EQ(O.AppDir, Dir.path().toStdString() + "/");
  // The settings file sits beside the program and carries its name with .ini added.
  EXPECT_EQ(O.FileName(), IniPath);
  EXPECT_EQ(O.UpdateInterval, 2.0);
  EXPECT_EQ(O.EasternVisibility, 1700);
  EXPECT_EQ(O.WesternVisibility, 1900);
  EXPECT_EQ(O.FrequencyMargin, 2000);
  EXPECT_EQ(O.SRMargin, 10);
  EXPECT_EQ(O.SelSats, "");
  EXPECT_EQ(O.HostName, "192.168.1.100");
  EXPECT_EQ(O.UserName, "root");
  EXPECT_EQ(O.Password, "quintelo");
  EXPECT_EQ(O.SatXmlPath, "/var/etc");
  EXPECT_TRUE(O.KuBand);
  EXPECT_FALSE(O.CBand);
  EXPECT_FALSE(O.ImportFeeds);
  EXPECT_EQ(O.SatcoDXBaseURL, "http://www.satcodx1.com/_data/");
  EXPECT_EQ(O.SatelliwebBaseURL, "http://www.satelliweb.com/dlall.php");
  EXPECT_EQ(O.SatcoDXLimits, "190;410;1000;1460;2000;2510;2760;3150");
  // Slot 0 stays 0 and the eight limits of the text fill slots 1 to 8.
  const std::array<int32_t, 9> Limits{0, 190, 410, 1000, 1460, 2000, 2510, 2760, 3150};
  EXPECT_EQ(O.PageLimits, Limits);
}

// One line of section Settings, the decimal separator in force while it is read, and the check of
// the resulting object.
struct TReadCase {
  const char* Line;
  char Separator;
  std::function<void(const TOption&)> Check;
};

// Numbers have two ways to fail. A readable interval below one hour, such as 0.01 against 1/24, is
// raised to the hour, but unreadable or overflowing text gives the default of 2. For integers the
// lowest 32-bit value is still accepted, while 2147483648, one past the highest, falls back to
// 1700. A dollar sign marks hexadecimal, so $10 is 16.
TEST_F(OptionsTest, ReadingCases) {
  using A = std::array<int32_t, 9>;
  // Flags are read as numbers: 2 is true, but the word true is unreadable and leaves each band at
  // its own default, Ku on and C off. In the page limits a blank before a number is accepted, a
  // blank after it makes that limit 0, and entries past the eighth are ignored. Keys match in any
  // letter case.
  const TReadCase Cases[] = {
      {"UpdateInterval=0", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, Hour); }},
      {"UpdateInterval=-3", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, Hour); }},
      {"UpdateInterval=0.01", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, Hour); }},
      {"UpdateInterval=abc", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 2.0); }},
      {"UpdateInterval=", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 2.0); }},
      {"UpdateInterval=1e999", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 2.0); }},
      {"UpdateInterval=0.5", '.', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 0.5); }},
      {"UpdateInterval=0.5", ',', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 2.0); }},
      {"UpdateInterval=0,5", ',', [](const TOption& O) { EXPECT_EQ(O.UpdateInterval, 0.5); }},
      {"Eastern Visibility=0x6A4", '.', [](const TOption& O) { EXPECT_EQ(O.EasternVisibility, 1700); }},
      {"eastern visibility=$10", '.', [](const TOption& O) { EXPECT_EQ(O.EasternVisibility, 16); }},
      {"Eastern Visibility=abc", '.', [](const TOption& O) { EXPECT_EQ(O.EasternVisibility, 1700); }},
      {"Eastern Visibility=2147483648", '.', [](const TOption& O) { EXPECT_EQ(O.EasternVisibility, 1700); }},
      {"Eastern Visibility=-2147483648", '.', [](const TOption& O) { EXPECT_EQ(O.EasternVisibility, INT32_MIN); }},
      {"Western Visibility='  -5'", '.', [](const TOption& O) { EXPECT_EQ(O.WesternVisibility, -5); }},
      {"Western Visibility=5 0", '.', [](const TOption& O) { EXPECT_EQ(O.WesternVisibility, 1900); }},
      {"Ku Band=0", '.', [](const TOption& O) { EXPECT_FALSE(O.KuBand); }},
      {"Ku Band=2", '.', [](const TOption& O) { EXPECT_TRUE(O.KuBand); }},
      {"Ku Band=true", '.', [](const TOption& O) { EXPECT_TRUE(O.KuBand); }},
      {"C Band=true", '.', [](const TOption& O) { EXPECT_FALSE(O.CBand); }},
      {"SatcoDXLimits=100;200", '.', [](const TOption& O) { EXPECT_EQ(O.PageLimits, (A{0, 100, 200})); }},
      {"SatcoDXLimits=1;2;3;4;5;6;7;8;9;10", '.',
       [](const TOption& O) { EXPECT_EQ(O.PageLimits, (A{0, 1, 2, 3, 4, 5, 6, 7, 8})); }},
      {"SatcoDXLimits=190 ;410", '.', [](const TOption& O) { EXPECT_EQ(O.PageLimits, (A{0, 0, 410})); }},
      {"SatcoDXLimits=190; 410", '.', [](const TOption& O) { EXPECT_EQ(O.PageLimits, (A{0, 190, 410})); }},
      {"SatcoDXLimits=", '.', [](const TOption& O) {
         // An empty text is a value of its own here and clears all limits, whereas an empty
         // UpdateInterval falls back to its default.
         EXPECT_EQ(O.PageLimits, A{});
         EXPECT_EQ(O.SatcoDXLimits, "");
       }},
      {"HostName=", '.', [](const TOption& O) { EXPECT_EQ(O.HostName, ""); }},
      {"Password=typed by hand", '.', [](const TOption& O) { EXPECT_EQ(O.Password, "typed by hand"); }},
  };
  for (const TReadCase& C : Cases) {
    SCOPED_TRACE(C.Line + std::string(" with separator ") + C.Separator);
    // Must be set before the object is built, because the constructor does the reading.
    FormatSettings.DecimalSeparator = C.Separator;
    // The section holds just the line under test, so any other setting takes its default.
    WriteIni(OneSatellite + "[Settings]\r\n" + C.Line + "\r\n");
    TOption O(ProgramFile);
    C.Check(O);
  }
}

TEST_F(OptionsTest, WrittenSectionAfterARunWithDefaults) {
  WriteIni(OneSatellite);
  TOption(ProgramFile).SaveSettings();
  const TStringList Lines = LoadLinesFromFile(IniPath);
  // Two catalogue lines, a blank one, the section header and 16 keys make 20. The check is fatal
  // because the lines are indexed up to 19 below.
  ASSERT_EQ(Lines.size(), 20u);
  const TStringList Expected{"[SatcoDX]",
                             "192=19.2E;Ku;Astra",
                             "",
                             "[Settings]",
                             "UpdateInterval=2",
                             "Eastern Visibility=1700",
                             "Western Visibility=1900",
                             "FrequencyMargin=2000",
                             "SRMargin=10",
                             "ImportFeeds=0",
                             "Ku Band=1",
                             "C Band=0",
                             "SatcoDXBaseURL=http://www.satcodx1.com/_data/",
                             "SatelliwebBaseURL=http://www.satelliweb.com/dlall.php",
                             "SatcoDXLimits=190;410;1000;1460;2000;2510;2760;3150",
                             "SelSats=",
                             "HostName=192.168.1.100",
                             "UserName=root"};
  // The first 18 lines are compared in full; the password line is left out, as its stored form is
  // not a fixed text.
  EXPECT_EQ(TStringList(Lines.begin(), Lines.begin() + 18), Expected);
  // A search backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(Lines[18].rfind("Password=", 0), 0u);
  EXPECT_EQ(Lines[18].find("quintelo"), std::string::npos);
  EXPECT_EQ(Lines[19], "SatXmlPath=/var/etc");
}

TEST_F(OptionsTest, PasswordRoundTripNeverStoredInClear) {
  // Holds a byte outside ASCII and the characters that have a meaning in a settings file or a
  // catalogue row: equals sign, semicolon, quote and blank.
  const std::string Secret = "p\xE4ss w=rd;\"x\"";
  {
    TOption O(ProgramFile);
    O.Password = Secret;
    O.SaveSettings();
  }
  EXPECT_EQ(IniText().find("p\xE4ss"), std::string::npos);
  // A new object has to take the password from the file, so this covers both sealing and opening.
  EXPECT_EQ(TOption(ProgramFile).Password, Secret);
}

TEST_F(OptionsTest, ClearPasswordIsReadAndStoredProtectedOnTheNextWrite) {
  // The value lacks the quillorn-sealed: mark and is therefore taken as clear text.
  WriteIni(OneSatellite + "[Settings]\r\nPassword=hunter2\r\n");
  {
    TOption O(ProgramFile);
    EXPECT_EQ(O.Password, "hunter2");
    O.SaveSettings();
  }
  EXPECT_EQ(IniText().find("hunter2"), std::string::npos);
  EXPECT_EQ(TOption(ProgramFile).Password, "hunter2");
}

TEST_F(OptionsTest, KeyFileBelongsToTheUserAlone) {
  // Saving seals the default password, which creates the key folder and the key inside the fresh
  // temporary configuration folder.
  TOption(ProgramFile).SaveSettings();
  struct stat Folder, Key;
  ASSERT_EQ(stat(PasswordKeyFolder().c_str(), &Folder), 0);
  ASSERT_EQ(stat((PasswordKeyFolder() + "/password.key").c_str(), &Key), 0);
  EXPECT_EQ(PasswordKeyFolder(), ConfigHome + "/quillorn");
  // The mask keeps the permission bits and drops the file type bits that stat returns in the same
  // field.
  EXPECT_EQ(Folder.st_mode & 0777, 0700u);
  EXPECT_EQ(Key.st_mode & 0777, 0600u);
}

TEST_F(OptionsTest, SaveWhosePasswordKeyCannotBeMadeLeavesTheFileAsItWas) {
  const std::string Before = OneSatellite + "[Settings]\r\nUpdateInterval=3\r\nHostName=box\r\n";
  WriteIni(Before);
  TOption O(ProgramFile);
  O.UpdateInterval = 5;
  O.HostName = "other";
  // The changed password needs sealing, and so a key; the two changes above it alone would not.
  O.Password = "new one";
  // The key folder cannot be made under a regular file, whoever runs the test.
  const std::string NotAFolder = Dir.filePath("not-a-folder").toStdString();
  WriteFileAtomic(NotAFolder, "x");
  // The variable is changed after the object was built, so the key folder has to be looked up
  // during the save. The fixture sets it anew for the next test.
  setenv("XDG_CONFIG_HOME", NotAFolder.c_str(), 1);
  EXPECT_THROW(O.SaveSettings(), Exception);
  // The whole save is given up: neither the new interval nor the new host name may reach the file
  // when the password cannot be sealed.
  EXPECT_EQ(IniText(), Before);
}

// Returns the whole first password line with its key, or an empty string when there is none, so
// callers compare complete lines.
std::string StoredPasswordLine(const TStringList& Lines) {
  for (const std::string& Line : Lines)
    if (Line.rfind("Password=", 0) == 0) return Line;
  return "";
}

TEST_F(OptionsTest, ASealedPasswordThatDoesNotOpenIsKeptUntilANewOneIsGiven) {
  // Sealed with a key that is gone since, and a value with our mark that was never sealed at all.
  {
    TOption O(ProgramFile);
    O.Password = "lost";
    O.SaveSettings();
  }
  // Kept aside because the loop deletes the key that this value was sealed with.
  const std::string SealedWithLostKey = StoredPasswordLine(LoadLinesFromFile(IniPath));
  ASSERT_EQ(SealedWithLostKey.rfind("Password=quillorn-sealed:", 0), 0u);
  const std::string KeyFile = PasswordKeyFolder() + "/password.key";
  const std::string Stored[] = {SealedWithLostKey, "Password=quillorn-sealed:not base64 at all"};
  for (const std::string& Line : Stored) {
    SCOPED_TRACE(Line);
    // In the first round this removes the key of the save above, in the second the one made for
    // the password typed anew.
    ASSERT_TRUE(!FileExists(KeyFile) || DeleteFile(KeyFile));
    WriteIni(OneSatellite + "[Settings]\r\n" + Line + "\r\n");
    {
      TOption O(ProgramFile);
      // A sealed value that cannot be opened appears as its stored text, mark included, which lets
      // a later save recognise it as unchanged.
      EXPECT_EQ("Password=" + O.Password, Line);
      O.Password = O.Password; // the options dialog confirmed without a new password
      O.SaveSettings();
    }
    // Sealing this text again would wrap the old value in a new seal, and it could not be opened
    // even if the lost key came back.
    EXPECT_EQ(StoredPasswordLine(LoadLinesFromFile(IniPath)), Line);
    EXPECT_FALSE(FileExists(KeyFile)); // nothing was sealed
    {
      TOption O(ProgramFile);
      O.Password = "typed anew";
      O.SaveSettings();
    }
    // A different password replaces the stored value and is sealed with a newly made key, as the
    // next check shows by opening it.
    EXPECT_NE(StoredPasswordLine(LoadLinesFromFile(IniPath)), Line);
    EXPECT_EQ(TOption(ProgramFile).Password, "typed anew");
  }
}

TEST_F(OptionsTest, UpdateIntervalNearTheLargestDoubleReadsBackAsWritten) {
  // Values that 15 digits hold, and values that 15 digits would round past the largest double.
  WriteIni(OneSatellite);
  // The largest double is 1.7976931348623157E308. At 15 digits it would become
  // 1.79769313486232E308, which is too large to read and would come back as the default of 2. The
  // value just below it is at the same risk.
  const double Values[] = {0.5, 2.0, 1e308, std::nextafter(DBL_MAX, 0.0), DBL_MAX};
  for (const double Value : Values) {
    SCOPED_TRACE(Value);
    {
      TOption O(ProgramFile);
      O.UpdateInterval = Value;
      O.SaveSettings();
    }
    // Compared exactly, since a value that is off in its last digit is what this test has to
    // catch.
    EXPECT_EQ(TOption(ProgramFile).UpdateInterval, Value);
  }
  // The file still holds the last value of the loop, written with the 17 digits that it needs.
  EXPECT_NE(IniText().find("\r\nUpdateInterval=1.7976931348623157E308\r\n"), std::string::npos);
}

TEST_F(OptionsTest, AProgramFolderNamedInLatin1KeepsItsSettings) {
  // The single byte E9 is not valid UTF-8, so the path is kept as raw bytes and the folder is made
  // with mkdir; a conversion to Unicode and back could change the name.
  const std::string Folder = Dir.path().toStdString() + "/caf\xE9";
  ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
  const std::string Program = Folder + "/quillorn";
  {
    TOption O(Program);
    EXPECT_EQ(O.AppDir, Folder + "/");
    EXPECT_EQ(O.SatCount, 171); // seeded into the file there
    O.HostName = "box";
    O.SaveSettings();
  }
  // Both the host name and the seeded rows must come from the file in that folder, which shows
  // that reading and writing use the same bytes for the path.
  const TOption Again(Program);
  EXPECT_EQ(Again.HostName, "box");
  EXPECT_EQ(Again.SatCount, 171);
  EXPECT_TRUE(FileExists(Folder + "/quillorn.ini"));
  std::filesystem::remove_all(Folder); // beyond what QTemporaryDir can name
}

} // namespace
