#include "websources/CacheDownload.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/FileUtils.h"
#include "platform/SysUtils.h"
#include "settings/Options.h"
#include "transfer/FTPUnit.h"
#include "websources/WebFetch.h"

bool IsFreshCacheFile(const std::string& Path) {
  const std::optional<double> Age = FileAgeDays(Path); // none when the file does not exist
  // A file dated in the future has a negative age and counts as fresh.
  return Age.has_value() && *Age <= Option->UpdateInterval;
}

namespace {
// Reads the open file to its end into Text, reusing its storage: sized once by the file's length,
// grown while more comes. Returns the error number of a failed read, or 0.
int ReadToEnd(int Fd, std::string& Text) {
  struct stat St;
  const bool Sized = fstat(Fd, &St) == 0 && St.st_size > 0;
  // Room for a byte past the length, so that the read which meets the end needs no growth.
  Text.resize(Sized ? static_cast<std::size_t>(St.st_size) + 1 : 4096);
  std::size_t Done = 0;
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
    Done += static_cast<std::size_t>(N);
  }
  Text.resize(Done);
  return 0;
}
} // namespace

void ReadCacheText(const std::string& Path, std::string& Text) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  const int Error = Fd < 0 ? errno : ReadToEnd(Fd, Text);
  if (Fd >= 0)
    close(Fd);
  if (Error != 0)
    throw ECacheReadError("Cannot read the cache file " + Path + ": " + std::strerror(Error));
}

TStringList ReadCacheLines(const std::string& Path) {
  std::string Text;
  ReadCacheText(Path, Text);
  return SplitLines(Text);
}

void WriteCacheText(const std::string& Path, std::string_view Text) {
  // Atomic, so a failed or interrupted write never leaves a truncated file that looks fresh.
  WriteFileAtomic(Path, Text);
}

void WriteCacheLines(const std::string& Path, const TStringList& Lines) {
  WriteCacheText(Path, JoinLinesCRLF(Lines));
}

namespace {
// Clears the global and frees the thread however the download ends.
struct THTTPThreadReleaser {
  void operator()(THTTPThread* Thread) const {
    if (HTTPThread == Thread)
      HTTPThread = nullptr;
    delete Thread;
  }
};
} // namespace

TDownloadResult DownloadURL(const std::string& URL) {
  std::unique_ptr<THTTPThread, THTTPThreadReleaser> Thread(new THTTPThread(true));
  HTTPThread = Thread.get();
  Thread->Host = URL;
  Thread->FreeOnTerminate = false;
  Thread->Resume();
  Thread->WaitFor();
  TDownloadResult Result;
  Result.Success = Thread->Success;
  Result.Body = Thread->Stream;
  Result.ErrorMsg = Thread->ErrorMsg;
  return Result;
}

bool IsUsableDownload(const TDownloadResult& Result) {
  return Result.Success && Result.Body.size() > 10;
}

namespace {
std::string_view BodyView(const QByteArray& Body) {
  return std::string_view(Body.constData(), static_cast<std::size_t>(Body.size()));
}
} // namespace

TStringList BodyLines(const QByteArray& Body) {
  return SplitLines(BodyView(Body));
}

std::string BodyTextCRLF(const QByteArray& Body) {
  return JoinLinesCRLF(SplitAllLines(BodyView(Body)));
}
