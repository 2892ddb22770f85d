#pragma once
// Real files in test folders: their ages and what a folder holds.
#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#include <gtest/gtest.h>

// Sets the last-write time of Path itself (a link too, not its target) to Seconds ago.
inline void SetAgeSeconds(const std::string& Path, int Seconds) {
  timespec Times[2];
  clock_gettime(CLOCK_REALTIME, &Times[0]);
  Times[0].tv_sec -= Seconds;
  Times[1] = Times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0) << Path;
}

// Names in the folder that begin with Prefix, as the system holds them, byte for byte, sorted;
// "." and ".." left out.
inline std::vector<std::string> SortedEntries(const std::string& Folder, std::string_view Prefix = {}) {
  std::vector<std::string> Names;
  DIR* D = opendir(Folder.c_str());
  EXPECT_NE(D, nullptr) << Folder;
  if (!D) return Names;
  while (const dirent* E = readdir(D)) {
    const std::string_view Name(E->d_name);
    if (Name != "." && Name != ".." && Name.substr(0, Prefix.size()) == Prefix)
      Names.emplace_back(Name);
  }
  closedir(D);
  std::sort(Names.begin(), Names.end());
  return Names;
}
