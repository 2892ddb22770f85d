#include "platform/FileUtils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static QString ToQtPath(const std::string& Path) {
  return QFile::decodeName(QByteArray(Path.data(), static_cast<qsizetype>(Path.size())));
}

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
  return QDir().mkpath(ToQtPath(Path)) && DirectoryExists(Path);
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

std::string ReadFileBytes(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) throw EInOutError("Cannot open file \"" + Path + "\". " + SystemErrorText(errno));
  std::string Data;
  char Buf[65536];
  for (;;) {
    const ssize_t N = read(Fd, Buf, sizeof Buf);
    if (N < 0) {
      if (errno == EINTR) continue;
      const int Error = errno;
      close(Fd);
      throw EInOutError("Cannot read file \"" + Path + "\". " + SystemErrorText(Error));
    }
    if (N == 0) break;
    Data.append(Buf, static_cast<size_t>(N));
  }
  close(Fd);
  return Data;
}

TStringList LoadLinesFromFile(const std::string& Path) { return SplitLines(ReadFileBytes(Path)); }

void WriteFileAtomic(const std::string& Path, std::string_view Data) {
  QSaveFile File(ToQtPath(Path));
  const auto Fail = [&Path, &File]() {
    const std::string Reason = File.errorString().toLocal8Bit().toStdString();
    File.cancelWriting();
    throw EInOutError("Cannot write file \"" + Path + "\". " + Reason);
  };
  if (!File.open(QIODevice::WriteOnly)) Fail();
  if (File.write(Data.data(), static_cast<qint64>(Data.size())) != static_cast<qint64>(Data.size())) Fail();
  // A short write of the buffered data shows only here: commit would rename the cut-off file.
  if (!File.flush()) Fail();
  if (!File.commit()) throw EInOutError("Cannot write file \"" + Path + "\". " +
                                        File.errorString().toLocal8Bit().toStdString());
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
