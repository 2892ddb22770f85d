#include "platform/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

// Paths go to the system as raw bytes throughout: a folder named in Latin-1 is no valid UTF-8,
// and a detour through QString would turn its bytes into other ones.

bool FileExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool ForceDirectories(const std::string& Path) {
  if (Path.empty()) return false;
  if (DirectoryExists(Path)) return true;
  // Each folder on the way, from the top; one that exists already is passed by.
  for (size_t Slash = Path.find('/', 1); Slash != std::string::npos; Slash = Path.find('/', Slash + 1))
    mkdir(Path.substr(0, Slash).c_str(), 0777);
  mkdir(Path.c_str(), 0777);
  return DirectoryExists(Path);
}

bool DeleteFile(const std::string& Path) { return !Path.empty() && unlink(Path.c_str()) == 0; }

// Seconds since the epoch shifted by the local offset in force at that moment, so that the
// difference of two such values is the difference of the two local clock readings.
static double LocalSeconds(std::time_t T) {
  std::tm Local{};
  localtime_r(&T, &Local);
  return static_cast<double>(T) + static_cast<double>(Local.tm_gmtoff);
}

// File times count in whole two-second steps of local time: the odd second and its fraction drop.
static double LocalFileSeconds(std::time_t T) {
  const auto Local = static_cast<int64_t>(LocalSeconds(T));
  return static_cast<double>(Local - ((Local % 2) + 2) % 2);
}

std::optional<double> FileAgeDays(const std::string& Path) {
  struct stat St;
  if (!FileExists(Path) || stat(Path.c_str(), &St) != 0) return std::nullopt;
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  const double NowSeconds = LocalSeconds(Now.tv_sec) + Now.tv_nsec / 1e9;
  return (NowSeconds - LocalFileSeconds(St.st_mtim.tv_sec)) / 86400.0;
}

static std::string SystemErrorText(int Error) { return std::strerror(Error); }

namespace {
// Reads the open file to its end into Text, reusing its storage: sized once by the file's length,
// grown while more comes. Returns the error number of a failed read, or 0.
int ReadToEnd(int Fd, std::string& Text) {
  struct stat St;
  const bool Sized = fstat(Fd, &St) == 0 && St.st_size > 0;
  // Room for a byte past the length, so that the read which meets the end needs no growth.
  Text.resize(Sized ? static_cast<size_t>(St.st_size) + 1 : 4096);
  size_t Done = 0;
  for (;;) {
    if (Done == Text.size())
      Text.resize(2 * Text.size());
    const ssize_t N = read(Fd, Text.data() + Done, Text.size() - Done);
    if (N < 0 && errno == EINTR)
      continue;
    if (N < 0)
      return errno;
    if (N == 0)
      break;
    Done += static_cast<size_t>(N);
  }
  Text.resize(Done);
  return 0;
}
} // namespace

void ReadFileInto(const std::string& Path, std::string& Text) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) throw EInOutError("Cannot open file \"" + Path + "\". " + SystemErrorText(errno));
  const int Error = ReadToEnd(Fd, Text);
  close(Fd);
  if (Error != 0) throw EInOutError("Cannot read file \"" + Path + "\". " + SystemErrorText(Error));
}

std::string ReadFileBytes(const std::string& Path) {
  std::string Data;
  ReadFileInto(Path, Data);
  return Data;
}

TStringList LoadLinesFromFile(const std::string& Path) { return SplitLines(ReadFileBytes(Path)); }

// The file a write lands in: a symbolic link is followed, so the link itself stays.
static std::string WriteTarget(const std::string& Path) {
  std::string Target = Path;
  for (int Depth = 0; Depth < 40; ++Depth) {
    struct stat St;
    if (lstat(Target.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) break;
    std::string Link(4096, '\0');
    const ssize_t N = readlink(Target.c_str(), Link.data(), Link.size());
    if (N <= 0 || static_cast<size_t>(N) >= Link.size()) break;
    Link.resize(static_cast<size_t>(N));
    Target = Link.front() == '/' ? Link : ExtractFilePath(Target) + Link;
  }
  return Target;
}

namespace {
// A temporary is the file's name, this mark and TempRandomLength of TempLetters.
constexpr std::string_view TempMark = ".tmp-";
constexpr std::size_t TempRandomLength = 6;
constexpr std::string_view TempLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Younger temporaries may be another running instance's write in flight.
constexpr int64_t StaleTempNanoseconds = 60'000'000'000;

bool IsTemporaryName(std::string_view Name, std::string_view Base) {
  if (Name.size() != Base.size() + TempMark.size() + TempRandomLength) return false;
  if (Name.substr(0, Base.size()) != Base || Name.substr(Base.size(), TempMark.size()) != TempMark)
    return false;
  const std::string_view Random = Name.substr(Base.size() + TempMark.size());
  return std::all_of(Random.begin(), Random.end(),
                     [](char C) { return TempLetters.find(C) != std::string_view::npos; });
}

int64_t Nanoseconds(const timespec& T) {
  return static_cast<int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

// Removes what writes of Target that were cut short left beside it: regular files of the
// temporary form only, so a user's copy such as "<name>.backup" stays.
void RemoveStaleTemporaries(const std::string& Target) {
  const std::string Folder = ExtractFilePath(Target);
  const std::string Base = Target.substr(Folder.size());
  if (Base.empty()) return;
  DIR* D = opendir(Folder.empty() ? "." : Folder.c_str());
  if (!D) return; // the write itself reports a folder it cannot use
  timespec Now{};
  clock_gettime(CLOCK_REALTIME, &Now);
  while (const dirent* E = readdir(D)) {
    if (!IsTemporaryName(E->d_name, Base)) continue;
    struct stat St;
    if (fstatat(dirfd(D), E->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode) &&
        Nanoseconds(Now) - Nanoseconds(St.st_mtim) > StaleTempNanoseconds)
      unlinkat(dirfd(D), E->d_name, 0);
  }
  closedir(D);
}
} // namespace

// A new file beside Target that no one else has opened; the system's file mask applies to Mode.
static int CreateSiblingFile(const std::string& Target, mode_t Mode, std::string& TempPath) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    unsigned char Random[TempRandomLength];
    if (getrandom(Random, sizeof Random, 0) != static_cast<ssize_t>(sizeof Random)) return -1;
    TempPath = Target;
    TempPath += TempMark;
    for (const unsigned char R : Random) TempPath += TempLetters[R % TempLetters.size()];
    const int Fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (Fd >= 0 || errno != EEXIST) return Fd;
  }
  errno = EEXIST;
  return -1;
}

static bool WriteAll(int Fd, std::string_view Data) {
  size_t Done = 0;
  while (Done < Data.size()) {
    const ssize_t N = write(Fd, Data.data() + Done, Data.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      if (N == 0) errno = EIO;
      return false;
    }
    Done += static_cast<size_t>(N);
  }
  return true;
}

void WriteFileAtomic(const std::string& Path, std::string_view Data, TLinkPolicy Links) {
  const auto Fail = [&Path](int Error) {
    throw EInOutError("Cannot write file \"" + Path + "\". " + SystemErrorText(Error));
  };
  // When the link is replaced, nothing is read through it: the rename below swaps the entry at
  // Path itself, whatever was planted there in the meantime.
  const bool Follow = Links == TLinkPolicy::Follow;
  const std::string Target = Follow ? WriteTarget(Path) : Path;
  struct stat Old;
  const bool Exists = (Follow ? stat(Target.c_str(), &Old) : lstat(Target.c_str(), &Old)) == 0;
  if (Exists && S_ISDIR(Old.st_mode)) Fail(EISDIR);
  // The old file's permissions carry over, a link's mean nothing; until they are set, the new
  // file is ours alone.
  const bool KeepsMode = Exists && !S_ISLNK(Old.st_mode);
  RemoveStaleTemporaries(Target);
  std::string TempPath;
  const int Fd = CreateSiblingFile(Target, KeepsMode ? 0600 : 0666, TempPath);
  if (Fd < 0) Fail(errno);
  bool Ok = WriteAll(Fd, Data) && (!KeepsMode || fchmod(Fd, Old.st_mode & 07777) == 0) &&
            (fsync(Fd) == 0 || errno == EINVAL);
  int Error = errno;
  if (close(Fd) != 0 && Ok) {
    Ok = false;
    Error = errno;
  }
  if (Ok && rename(TempPath.c_str(), Target.c_str()) != 0) {
    Ok = false;
    Error = errno;
  }
  if (!Ok) {
    unlink(TempPath.c_str());
    Fail(Error);
  }
}

void SaveLinesToFile(const std::string& Path, const TStringList& Lines) {
  WriteFileAtomic(Path, JoinLinesCRLF(Lines));
}

std::string ProgramFilePath() {
  std::string Buf(4096, '\0');
  for (;;) {
    const ssize_t N = readlink("/proc/self/exe", Buf.data(), Buf.size());
    if (N < 0) throw EInOutError("Cannot find the program file: " + SystemErrorText(errno));
    if (static_cast<size_t>(N) < Buf.size()) {
      Buf.resize(static_cast<size_t>(N));
      return Buf;
    }
    Buf.resize(Buf.size() * 2);
  }
}

std::string ExtractFilePath(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}
