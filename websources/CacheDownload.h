#pragma once
// The parts that the satellite load and the feed-list load share: the cache age test, reading
// and writing cache files, and one HTTP download on the global download thread.
#include <string>
#include <QByteArray>
#include "platform/StringList.h"

// True when the file exists and is not older than the update interval of the settings.
bool IsFreshCacheFile(const std::string& Path);

// The lines of a cache file; throws ECacheReadError naming the file when it cannot be read.
TStringList ReadCacheLines(const std::string& Path);

// Replaces the cache file as a whole (CR LF after every line); throws EInOutError on failure.
void WriteCacheLines(const std::string& Path, const TStringList& Lines);

// The outcome of one GET as the thread left it.
struct TDownloadResult {
  bool Success = false;
  QByteArray Body;
  std::string ErrorMsg;
};

// A download that a load can use: the GET succeeded and brought more than 10 bytes.
bool IsUsableDownload(const TDownloadResult& Result);

// Runs one GET of URL in a new HTTPThread, waits for it on the window thread and frees it again.
// Errors of the thread class itself are raised to the caller, after the thread has been freed.
TDownloadResult DownloadURL(const std::string& URL);

// The lines of a body, split at CR LF, LF or CR.
TStringList BodyLines(const QByteArray& Body);
