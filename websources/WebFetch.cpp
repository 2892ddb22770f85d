#include "websources/WebFetch.h"

#include "platform/FileUtils.h"
#include "settings/Options.h"
#include "websources/CacheDownload.h"
#include "websources/TableAppend.h"

TWebFetcher* WebFetcher = nullptr;

namespace {
const char* const FromCache = " from cache; ";
const char* const FromWeb = " from web; ";
const char* const RetrieveError = "Error retreiving ";
constexpr int32_t LastPage = 9;
} // namespace

std::string SatcoDXFileName(int32_t ID) {
  // Built from the integer alone, so the name cannot leave the cache folder.
  std::string Digits = std::to_string(ID);
  if (Digits.size() < 4)
    Digits.insert(0, 4 - Digits.size(), '0');
  return Digits + ".sdx";
}

char SatcoDXPageChar(const std::array<int32_t, 9>& PageLimits, int32_t ID) {
  int32_t Page = 1;
  while (Page < LastPage && PageLimits[static_cast<std::size_t>(Page)] <= ID)
    ++Page;
  return static_cast<char>('0' + Page);
}

namespace {
std::string PageURL(const std::string& BaseURL, char PageChar) {
  std::string URL = BaseURL;
  const std::size_t One = URL.find('1');
  if (One != std::string::npos)
    URL[One] = PageChar;
  return URL;
}
} // namespace

std::string SatcoDXAddress(const std::string& BaseURL, const std::array<int32_t, 9>& PageLimits,
                           int32_t ID) {
  return PageURL(BaseURL, SatcoDXPageChar(PageLimits, ID)) + SatcoDXFileName(ID);
}

TWebFetcher::TWebFetcher() {
  CacheDir = Option->AppDir + "SatcoDX/";
  // A folder that cannot be made shows later, as every download then fails to cache.
  if (!DirectoryExists(CacheDir))
    ForceDirectories(CacheDir);
  if (Option->ImportFeeds)
    LoadFeeds();
}

TWebFetcher::~TWebFetcher() {
  ReleaseTable(Transponders, TpCount, TpCapacity);
  ReleaseTable(Channels, ChCount, ChCapacity);
  ReleaseTable(Feeds, FeedCount, FeedCapacity);
}

void TWebFetcher::LoadSatellite(int32_t ID) {
  TpCount = 0;
  ChCount = 0;
  DataText.clear(); // keeps its room for the next file
  SatPos = ID;
  if (ID < 0)
    return; // nothing to load; the previous status text stays

  FileName = SatcoDXFileName(ID);
  const std::string CachePath = CacheDir + FileName;
  if (IsFreshCacheFile(CachePath)) {
    ReadCacheText(CachePath, DataText);
    StatusText = FromCache;
  } else {
    if (FileExists(CachePath))
      DeleteFile(CachePath); // a file that stays is overwritten by a good download
    StatusText = FromWeb;
    DownloadSatellite();
  }
  if (StatusText.empty() || StatusText[0] != ' ')
    return; // the download failed and left its failure text

  ParseText(DataText);
  if (Option->ImportFeeds)
    MergeFeeds();
  StatusText = "Loaded " + FileName + StatusText + std::to_string(TpCount) + " Transponders, " +
               std::to_string(ChCount) + " Channels";
}

void TWebFetcher::DownloadSatellite() {
  PageChar = SatcoDXPageChar(Option->PageLimits, SatPos);
  const std::string Address = SatcoDXAddress(Option->SatcoDXBaseURL, Option->PageLimits, SatPos);
  try {
    const TDownloadResult Result = DownloadURL(Address);
    if (IsUsableDownload(Result)) {
      // Parsed from the text as cached, so that a load from the web and the next one from the
      // cache read the same lines.
      DataText = BodyTextCRLF(Result.Body);
      WriteCacheText(CacheDir + FileName, DataText);
    } else {
      StatusText = Result.ErrorMsg;
    }
  } catch (const std::exception&) {
    StatusText = RetrieveError + Address;
  }
}
