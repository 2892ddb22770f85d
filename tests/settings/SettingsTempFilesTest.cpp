// A settings save clears what interrupted saves left beside the settings file, and nothing else.
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include "SettingsFixture.h"
#include "settings/Options.h"
#include "tests/support/FileAge.h"

namespace {

// Names in Folder that begin with Prefix, sorted.
std::vector<std::string> EntriesStartingWith(const std::string& Folder, const std::string& Prefix) {
  std::vector<std::string> Names;
  DIR* D = opendir(Folder.c_str());
  EXPECT_NE(D, nullptr) << Folder;
  if (!D) return Names;
  while (const dirent* E = readdir(D))
    if (std::string_view(E->d_name).substr(0, Prefix.size()) == Prefix) Names.emplace_back(E->d_name);
  closedir(D);
  std::sort(Names.begin(), Names.end());
  return Names;
}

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
  EXPECT_EQ(EntriesStartingWith(Folder(), "quillorn.ini"),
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
  EXPECT_EQ(EntriesStartingWith(Folder() + "elsewhere/", "settings.ini"),
            (std::vector<std::string>{"settings.ini", "settings.ini.backup", "settings.ini.k3J9xZ",
                                      "settings.ini.tmp-R4t5Y6"}));
}

} // namespace
