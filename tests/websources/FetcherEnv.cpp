/*
 * Gives a test its own temporary folder, settings and web fetcher, and builds the input texts that
 * the parsers read. SetUp creates the settings, points the addresses at loopback and then
 * constructs the fetcher, in that order, because the fetcher's constructor reads settings. Option
 * and WebFetcher live outside the fixture, so TearDown resets both for the next test. The SatcoDX
 * builder writes at fixed columns, so a test can change one field without shifting the others.
 */
#include "FetcherEnv.h"

#include <climits>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/time.h>
#include "settings/Options.h"

void FetcherEnv::SetUp() {
  ASSERT_TRUE(Dir.isValid());
  // The password vault keeps its key under the configuration folder: keep it in the test's.
  qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
  Option = new TOption(Dir.path().toStdString() + "/quillorn");
  Option->ImportFeeds = false;
  // No test may reach the default addresses; these refuse at once if anything slips through.
  UseLoopback("http://127.0.0.1:9/_data/", "http://127.0.0.1:9/dlall.php");
  MakeFetcher();
}

// The fetcher is destroyed while Option still exists, and WebFetcher is cleared so that it does
// not dangle.
void FetcherEnv::TearDown() {
  Fetcher.reset();
  WebFetcher = nullptr;
  delete Option;
  Option = nullptr;
}

void FetcherEnv::MakeFetcher() {
  // Without this reset the new fetcher would be constructed before the old one is destroyed, and
  // the two would overlap.
  Fetcher.reset();
  Fetcher = std::make_unique<TWebFetcher>();
  WebFetcher = Fetcher.get();
}

void FetcherEnv::UseLoopback(const std::string& SatcoDXBase, const std::string& SatelliwebURL) {
  // rfind with start 0 can match only at the beginning, so this is a prefix test.
  ASSERT_EQ(SatcoDXBase.rfind("http://127.0.0.1:", 0), 0u);
  ASSERT_EQ(SatelliwebURL.rfind("http://127.0.0.1:", 0), 0u);
  Option->SatcoDXBaseURL = SatcoDXBase;
  Option->SatelliwebBaseURL = SatelliwebURL;
  for (std::size_t K = 1; K <= 8; ++K)
    Option->PageLimits[K] = INT32_MAX;
}

std::string FetcherEnv::CachePath(const std::string& Name) const {
  return Fetcher->CacheDir + Name;
}

void FetcherEnv::WriteCacheFile(const std::string& Name, const std::string& Content,
                                double AgeDays) {
  const std::string Path = CachePath(Name);
  // The temporary stream closes at the end of this statement. The content is thus on file before
  // the time is set; a later flush would replace that time with the current one.
  std::ofstream(Path, std::ios::binary) << Content;
  SetFileAgeDays(Path, AgeDays);
}

void SetFileAgeDays(const std::string& Path, double AgeDays) {
  const double Seconds = static_cast<double>(std::time(nullptr)) - AgeDays * 86400.0;
  timeval Times[2];
  Times[0].tv_sec = Times[1].tv_sec = static_cast<time_t>(Seconds);
  Times[0].tv_usec = Times[1].tv_usec = 0;
  ASSERT_EQ(::utimes(Path.c_str(), Times), 0) << Path;
}

std::string ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

namespace {
// Column counts from 1, and the field keeps its width whatever the text: "ORF1" at width 8 gets
// four blanks behind it.
void Put(std::string& Line, std::size_t Column, std::size_t Width, const std::string& Text) {
  std::string Field = Text.substr(0, Width);
  Field.resize(Width, ' ');
  Line.replace(Column - 1, Width, Field);
}
} // namespace

std::string SdxLine(const TSdxFields& F) {
  std::string Line(127, ' ');
  Line.replace(0, 10, "SATCODX103");
  Put(Line, 11, 18, F.SatName);
  Put(Line, 29, 1, F.Type);
  Put(Line, 30, 4, F.Mode);
  Put(Line, 34, 9, F.Frequency);
  Put(Line, 43, 1, F.Pol);
  Put(Line, 44, 8, F.NameHead);
  Put(Line, 52, 4, F.Position);
  Put(Line, 56, 8, F.Coverage);
  Put(Line, 64, 3, F.Extra1);
  Put(Line, 67, 3, F.Extra2);
  Put(Line, 70, 5, F.SymbolRate);
  Put(Line, 75, 1, F.FEC);
  Put(Line, 76, 4, F.VPID);
  Put(Line, 80, 4, F.APID);
  Put(Line, 84, 4, F.PCR);
  Put(Line, 88, 5, F.SID);
  Put(Line, 93, 5, F.NID);
  Put(Line, 98, 5, F.TID);
  Put(Line, 103, 3, F.Language);
  Put(Line, 106, 1, "_");
  Put(Line, 107, 5, F.Country);
  Put(Line, 112, 4, F.Crypt);
  Put(Line, 116, 12, F.NameTail);
  return Line;
}

std::string FeedLine(const std::string& Frequency, char Pol, const std::string& Rates,
                     const std::string& FECText) {
  // The frequency is right-aligned in 12 columns, so 8 digits get 4 blanks ahead. The min keeps
  // the unsigned subtraction from wrapping when the text is longer.
  std::string Line(12 - std::min<std::size_t>(12, Frequency.size()), ' ');
  Line += Frequency;
  Line += Pol;
  Line += "  SR =     "; // columns 14 to 24
  Line += Rates + "  FEC: " + FECText;
  if (Line.size() < 70)
    Line.resize(70, ' ');
  return Line;
}

std::vector<std::string> FeedPage(const std::vector<std::string>& Body) {
  std::vector<std::string> Page = {"<html>", "<head><title>Feeds</title></head>", "<body>",
                                   "<pre>", ""};
  Page.insert(Page.end(), Body.begin(), Body.end());
  return Page;
}
