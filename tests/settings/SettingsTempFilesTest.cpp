// A settings save clears what interrupted saves left beside the settings file, and nothing else.
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include "SettingsFixture.h"
#include "settings/Options.h"
#include "tests/support/TestFiles.h"

namespace {

class SettingsTempFilesTest : public SettingsFixture {
protected:
  std::string Folder() const { return Dir.path().toStdString() + "/"; }
  // A stale and a fresh temporary of Name, the user's backup and a leftover of the old naming,
  // with the sealed password in each, as a save that was cut short leaves them.
  void PlantLeftovers(const std::string& Path) {
    const std::pair<const char*, int> Files[] = {
        {".tmp-Q1w2E3", 3600}, {".tmp-R4t5Y6", 5}, {".backup", 3600}, {".k3J9xZ", 3600}};
    for (const auto& [Suffix, Age] : Files) {
      std::ofstream(Path + Suffix) << "[Settings]\r\nPassword=sealed\r\n";
      SetAgeSeconds(Path + Suffix, Age);
    }
  }
};

TEST_F(SettingsTempFilesTest, ASaveRemovesOnlyStaleTemporariesOfTheSettingsFile) {
  WriteIni("[SatcoDX]\r\n192=19.2E;Ku;Astra\r\n");
  PlantLeftovers(IniPath);
  TOption(ProgramFile).SaveSettings();
  EXPECT_EQ(SortedEntries(Folder(), "quillorn.ini"),
            (std::vector<std::string>{"quillorn.ini", "quillorn.ini.backup", "quillorn.ini.k3J9xZ",
                                      "quillorn.ini.tmp-R4t5Y6"}));
  EXPECT_NE(IniText().find("[Settings]"), std::string::npos);
}

TEST_F(SettingsTempFilesTest, ThroughALinkTheTemporariesBesideItsTargetAreRemoved) {
  // The settings file stays a link, the user's choice; the file written is the link's target.
  ASSERT_TRUE(ForceDirectories(Folder() + "elsewhere"));
  const std::string Target = Folder() + "elsewhere/settings.ini";
  WriteFileAtomic(Target, "[SatcoDX]\r\n192=19.2E;Ku;Astra\r\n");
  ASSERT_EQ(symlink("elsewhere/settings.ini", IniPath.c_str()), 0);
  PlantLeftovers(Target);
  TOption(ProgramFile).SaveSettings();
  struct stat Link{};
  ASSERT_EQ(lstat(IniPath.c_str(), &Link), 0);
  EXPECT_TRUE(S_ISLNK(Link.st_mode));
  EXPECT_NE(ReadFileBytes(Target).find("[Settings]"), std::string::npos);
  EXPECT_EQ(SortedEntries(Folder() + "elsewhere/", "settings.ini"),
            (std::vector<std::string>{"settings.ini", "settings.ini.backup", "settings.ini.k3J9xZ",
                                      "settings.ini.tmp-R4t5Y6"}));
}

} // namespace
