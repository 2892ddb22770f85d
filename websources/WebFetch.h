#pragma once
// The web fetcher: one satellite's SatcoDX data from the cache or the web, parsed into
// transponders and channels, and the Satelliweb feed list merged into them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#include "platform/SysUtils.h"
#include "websources/ShortString.h"
#include "websources/TableAppend.h"

struct TTpRec {
  TShortString<21> SatName;
  int32_t Frequency;  // kHz
  int32_t SymbolRate; // kSym/s
  int32_t Position;   // tenths of a degree
  uint8_t Pol;        // 0 H, 1 V, 2 L, 3 R
  uint8_t FEC;        // 0 auto, 1 1/2, 2 2/3, 3 3/4, 4 5/6, 5 7/8, 6 8/9
  TShortString<5> NID;
  TShortString<5> TID;
  TShortString<8> Coverage;
  TShortString<12> Key;
};

struct TChRec {
  int32_t TPNr; // 1-based index into TWebFetcher::Transponders
  TShortString<21> Name;
  uint8_t ChType; // 1 TV, 2 radio, 130 data, 4 other
  uint8_t Mode;   // 0..14, 15 other
  TShortString<5> Crypt;
  TShortString<5> Extra1;
  TShortString<5> Extra2;
  TShortString<5> VPID;
  TShortString<5> APID;
  TShortString<5> PCR;
  TShortString<5> SID;
  TShortString<5> Language;
  TShortString<5> Country;
};

static_assert(std::is_trivially_copyable_v<TTpRec>);
static_assert(std::is_trivially_copyable_v<TChRec>);

using TTpRecArray = std::vector<TTpRec>;
using TChRecArray = std::vector<TChRec>;

uint8_t StrToMode(const std::string& S);

// A fresh cache file that exists but cannot be read; the message names the file.
class ECacheReadError : public EInOutError {
public:
  using EInOutError::EInOutError;
};

// The data file of a satellite: the identifier with leading zeros to four digits, then ".sdx".
std::string SatcoDXFileName(int32_t ID);
// The page digit '1'..'9': 1 plus the number of leading limits (indices 1..8) not above ID.
char SatcoDXPageChar(const std::array<int32_t, 9>& PageLimits, int32_t ID);
// The base URL with its first "1" replaced by the page digit (unchanged when it holds none),
// followed by the data file's name.
std::string SatcoDXAddress(const std::string& BaseURL, const std::array<int32_t, 9>& PageLimits,
                           int32_t ID);

class TWebFetcher {
public:
  TWebFetcher();
  ~TWebFetcher();

  void LoadSatellite(int32_t ID);
  void DownloadSatellite();
  void ParseLine(std::string_view Line, TTpRec& Tp, TChRec& Ch);
  void ParseLines();
  // The same parse straight from a whole data file, split at every CR LF, LF or CR.
  void ParseText(std::string_view Text);
  void AddTransponder(TTpRec Tp);
  void AddChannel(TChRec Ch);
  void LoadFeeds();
  void DownloadFeeds();
  void ParseFeeds();
  void MergeFeeds();

  int32_t SatPos = 0;
  std::string FileName;
  std::string CacheDir;
  int32_t TpCount = 0;
  int32_t ChCount = 0;
  int32_t TpCapacity = 0;
  int32_t ChCapacity = 0;
  int32_t FeedCount = 0;
  int32_t FeedCapacity = 0;
  TTpRecArray Transponders;
  TTpRecArray Feeds;
  TChRecArray Channels;
  char PageChar = '1';
  std::vector<std::string> Lines;
  std::string StatusText;

private:
  // The bytes of the data file being loaded, as read from the cache or as written to it; they
  // count only between the read and the parse, and the storage stays for the next load.
  std::string DataText;
};
extern TWebFetcher* WebFetcher;

// Inline, as the parser appends once per data line and the copies of the record fold into one.
inline void TWebFetcher::AddTransponder(TTpRec Tp) {
  AppendToTable(Transponders, TpCount, TpCapacity, Tp);
}

inline void TWebFetcher::AddChannel(TChRec Ch) {
  AppendToTable(Channels, ChCount, ChCapacity, Ch);
}
