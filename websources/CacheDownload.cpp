#include "websources/CacheDownload.h"

#include <memory>
#include <string_view>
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

void ReadCacheText(const std::string& Path, std::string& Text) {
  try {
    ReadFileInto(Path, Text);
  } catch (const EInOutError& E) {
    throw ECacheReadError("Cannot read the cache file " + Path + ": " + E.what());
  }
}

TStringList ReadCacheLines(const std::string& Path) {
  std::string Text;
  ReadCacheText(Path, Text);
  return SplitLines(Text);
}

void WriteCacheText(const std::string& Path, std::string_view Text) {
  // Atomic, so a failed or interrupted write never leaves a truncated file that looks fresh.
  // The file is the program's own: a link planted in the cache folder is replaced, never
  // followed, so a body from the web cannot land in a file elsewhere.
  WriteFileAtomic(Path, Text, TLinkPolicy::Replace);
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
