#pragma once
// The parts that the satellite load and the feed-list load share: the cache age test, reading
// and writing cache files, and one HTTP download on the global download thread.
#include <string>
#include <string_view>
#include <QByteArray>
#include "platform/StringList.h"

// True when the file exists and is not older than the update interval of the settings.
bool IsFreshCacheFile(const std::string& Path);

// The whole cache file into Text, reusing its storage; throws ECacheReadError naming the file
// when it cannot be read.
void ReadCacheText(const std::string& Path, std::string& Text);
// The lines of a cache file, where a NUL byte ends the text; throws as ReadCacheText.
TStringList ReadCacheLines(const std::string& Path);

// Replace the cache file as a whole by a regular file, a link at its path included (the file it
// named stays as it was); throw EInOutError on failure.
void WriteCacheText(const std::string& Path, std::string_view Text);
void WriteCacheLines(const std::string& Path, const TStringList& Lines); // CR LF after every line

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

// The lines of a body, split at CR LF, LF or CR; a NUL byte ends the text.
TStringList BodyLines(const QByteArray& Body);
// The whole body with CR LF after every line, split at CR LF, LF or CR, NUL bytes kept.
std::string BodyTextCRLF(const QByteArray& Body);
