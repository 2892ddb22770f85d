#pragma once
// Ages a file for tests of what depends on its last-write time.
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <gtest/gtest.h>

// Sets the last-write time of Path itself (a link too, not its target) to Seconds ago.
inline void SetAgeSeconds(const std::string& Path, int Seconds) {
  timespec Times[2];
  clock_gettime(CLOCK_REALTIME, &Times[0]);
  Times[0].tv_sec -= Seconds;
  Times[1] = Times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW), 0) << Path;
}
