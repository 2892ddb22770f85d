// The settings object: reading with defaults, page limits, the written section, the password at rest.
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
  TFormatSettings Saved = FormatSettings;
  void TearDown() override {
    FormatSettings = Saved;
    SettingsFixture::TearDown();
  }
};

TEST_F(OptionsTest, NoSettingsFileGivesEveryDefault) {
  TOption O(ProgramFile);
  EXPECT_EQ(O.AppDir, Dir.path().toStdString() + "/");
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
  const std::array<int32_t, 9> Limits{0, 190, 410, 1000, 1460, 2000, 2510, 2760, 3150};
  EXPECT_EQ(O.PageLimits, Limits);
}

struct TReadCase {
  const char* Line;
  char Separator;
  std::function<void(const TOption&)> Check;
};

TEST_F(OptionsTest, ReadingCases) {
  using A = std::array<int32_t, 9>;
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
         EXPECT_EQ(O.PageLimits, A{});
         EXPECT_EQ(O.SatcoDXLimits, "");
       }},
      {"HostName=", '.', [](const TOption& O) { EXPECT_EQ(O.HostName, ""); }},
      {"Password=typed by hand", '.', [](const TOption& O) { EXPECT_EQ(O.Password, "typed by hand"); }},
  };
  for (const TReadCase& C : Cases) {
    SCOPED_TRACE(C.Line + std::string(" with separator ") + C.Separator);
    FormatSettings.DecimalSeparator = C.Separator;
    WriteIni(OneSatellite + "[Settings]\r\n" + C.Line + "\r\n");
    TOption O(ProgramFile);
    C.Check(O);
  }
}

TEST_F(OptionsTest, WrittenSectionAfterARunWithDefaults) {
  WriteIni(OneSatellite);
  TOption(ProgramFile).SaveSettings();
  const TStringList Lines = LoadLinesFromFile(IniPath);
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
  EXPECT_EQ(TStringList(Lines.begin(), Lines.begin() + 18), Expected);
  EXPECT_EQ(Lines[18].rfind("Password=", 0), 0u);
  EXPECT_EQ(Lines[18].find("quintelo"), std::string::npos);
  EXPECT_EQ(Lines[19], "SatXmlPath=/var/etc");
}

TEST_F(OptionsTest, PasswordRoundTripNeverStoredInClear) {
  const std::string Secret = "p\xE4ss w=rd;\"x\"";
  {
    TOption O(ProgramFile);
    O.Password = Secret;
    O.SaveSettings();
  }
  EXPECT_EQ(IniText().find("p\xE4ss"), std::string::npos);
  EXPECT_EQ(TOption(ProgramFile).Password, Secret);
}

TEST_F(OptionsTest, ClearPasswordIsReadAndStoredProtectedOnTheNextWrite) {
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
  TOption(ProgramFile).SaveSettings();
  struct stat Folder, Key;
  ASSERT_EQ(stat(PasswordKeyFolder().c_str(), &Folder), 0);
  ASSERT_EQ(stat((PasswordKeyFolder() + "/password.key").c_str(), &Key), 0);
  EXPECT_EQ(PasswordKeyFolder(), ConfigHome + "/quillorn");
  EXPECT_EQ(Folder.st_mode & 0777, 0700u);
  EXPECT_EQ(Key.st_mode & 0777, 0600u);
}

} // namespace
