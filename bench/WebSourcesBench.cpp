// Parsing speed of SatcoDX data lines, satellite loads from a warm cache, and the feed list:
// its parse and its merge on large pages.
#include <benchmark/benchmark.h>
#include <climits>
#include <fstream>
#include <sstream>
#include <QCoreApplication>
#include <QTemporaryDir>
#include "platform/FileUtils.h"
#include "platform/StringList.h"
#include "settings/Options.h"
#include "websources/WebFetch.h"

namespace {
std::vector<std::string> RealLines() {
  std::vector<std::string> Lines;
  for (const char* Name : {"satcodx103_silva_schneider_excerpt.sdx",
                           "satcodx105_telefunken_excerpt.sdx"}) {
    std::ifstream In(std::string(QUILLORN_REALDATA_DIR) + "/" + Name, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    for (std::string& Line : SplitLines(Text.str()))
      Lines.push_back(std::move(Line));
  }
  return Lines;
}

// Copies of the real lines with shifted frequencies, so that a file holds many transponders.
std::vector<std::string> RealFormatLines(std::size_t Count) {
  const std::vector<std::string> Real = RealLines();
  std::vector<std::string> Lines;
  Lines.reserve(Count);
  for (std::size_t K = 0; Lines.size() < Count; ++K) {
    std::string Line = Real[K % Real.size()];
    const int32_t Frequency = std::stoi(Line.substr(33, 9)) + static_cast<int32_t>(K / Real.size() % 8) * 1000;
    const std::string Digits = std::to_string(Frequency);
    Line.replace(33, 9, std::string(9 - Digits.size(), '0') + Digits);
    Lines.push_back(std::move(Line));
  }
  return Lines;
}

// A program folder with settings that keep every address on a closed loopback port.
struct TBenchEnv {
  QTemporaryDir Dir;
  TBenchEnv() {
    qputenv("XDG_CONFIG_HOME", (Dir.path() + "/config").toLocal8Bit());
    Option = new TOption(Dir.path().toStdString() + "/quillorn");
    Option->SatcoDXBaseURL = "http://127.0.0.1:9/_data/";
    Option->SatelliwebBaseURL = "http://127.0.0.1:9/dlall.php";
    for (std::size_t K = 1; K <= 8; ++K)
      Option->PageLimits[K] = INT32_MAX;
    Option->ImportFeeds = false;
    Option->UpdateInterval = 1e6;
    WebFetcher = new TWebFetcher();
  }
  ~TBenchEnv() {
    delete WebFetcher;
    WebFetcher = nullptr;
    delete Option;
    Option = nullptr;
  }
};

void ParseLines(benchmark::State& State) {
  TBenchEnv Env;
  WebFetcher->Lines = RealFormatLines(20000);
  std::size_t Bytes = 0;
  for (const std::string& Line : WebFetcher->Lines)
    Bytes += Line.size();
  for (auto _ : State) {
    WebFetcher->TpCount = 0;
    WebFetcher->ChCount = 0;
    WebFetcher->ParseLines();
    benchmark::DoNotOptimize(WebFetcher->ChCount);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * Bytes));
  State.counters["transponders"] = WebFetcher->TpCount;
  State.counters["channels"] = WebFetcher->ChCount;
}
BENCHMARK(ParseLines)->Unit(benchmark::kMillisecond);

void LoadSatelliteFromCache(benchmark::State& State) {
  TBenchEnv Env;
  constexpr int32_t Satellites = 170;
  // Files of 150 to 1,100 lines, like the data files of busy and quiet satellites.
  const std::vector<std::string> Lines = RealFormatLines(1100);
  for (int32_t ID = 1; ID <= Satellites; ++ID) {
    const std::size_t Count = 150 + static_cast<std::size_t>(ID * 37 % 951);
    SaveLinesToFile(WebFetcher->CacheDir + SatcoDXFileName(ID * 10),
                    std::vector<std::string>(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(Count)));
  }
  int64_t Channels = 0;
  for (auto _ : State) {
    for (int32_t ID = 1; ID <= Satellites; ++ID) {
      WebFetcher->LoadSatellite(ID * 10);
      if (WebFetcher->StatusText.find(" from cache; ") == std::string::npos) {
        State.SkipWithError(WebFetcher->StatusText.c_str());
        return;
      }
      Channels += WebFetcher->ChCount;
    }
  }
  State.SetItemsProcessed(State.iterations() * Satellites);
  State.counters["channels/iter"] =
      benchmark::Counter(static_cast<double>(Channels), benchmark::Counter::kAvgIterations);
}
BENCHMARK(LoadSatelliteFromCache)->Unit(benchmark::kMillisecond);

// A feed line as the Satelliweb page lays it out: the "=" within the first 24 columns, the
// rates from column 25 on.
std::string BenchFeedLine(int32_t MHz, char Pol, const std::string& Rates) {
  const std::string Frequency = std::to_string(MHz);
  return std::string(12 - Frequency.size(), ' ') + Frequency + Pol + "  SR =     " + Rates +
         "  FEC: 3/4";
}

// The rates First, First + Step, ... as one comma-separated text of at most Width characters.
std::string RateList(int32_t First, int32_t Step, std::size_t Width) {
  std::string Rates = std::to_string(First);
  for (int32_t Rate = First + Step;; Rate += Step) {
    const std::string Next = "," + std::to_string(Rate);
    if (Rates.size() + Next.size() > Width)
      return Rates;
    Rates += Next;
  }
}

// About a megabyte: five lines ahead, one header, then feed lines of Width rate characters.
std::vector<std::string> BenchFeedPage(int32_t First, int32_t Step, std::size_t Width) {
  std::vector<std::string> Page = {"<html>", "<body>", "<pre>", "", "", "Feeds on Astra (19.2&deg;E)"};
  std::size_t Bytes = 0;
  for (int32_t K = 0; Bytes < (1u << 20); ++K) {
    Page.push_back(BenchFeedLine(10700 + 3 * (K / 2), K % 2 ? 'V' : 'H', RateList(First, Step, Width)));
    Bytes += Page.back().size() + 2;
  }
  return Page;
}

void ParseFeedsWithManyRates(benchmark::State& State) {
  TBenchEnv Env;
  // Short rates, as many as the 999 characters that a line's further rates keep.
  const std::vector<std::string> Page = BenchFeedPage(1, 1, 990);
  for (auto _ : State) {
    WebFetcher->FeedCount = 0;
    WebFetcher->Lines = Page;
    WebFetcher->ParseFeeds();
    benchmark::DoNotOptimize(WebFetcher->FeedCount);
  }
  State.counters["lines"] = static_cast<double>(Page.size());
  State.counters["feeds"] = WebFetcher->FeedCount;
}
BENCHMARK(ParseFeedsWithManyRates)->Unit(benchmark::kMillisecond);

void MergeDistinctFeeds(benchmark::State& State) {
  TBenchEnv Env;
  Option->FrequencyMargin = 2000;
  Option->SRMargin = 10;
  // Rates 11 apart on lines 3 MHz apart: no feed of the page matches another.
  WebFetcher->Lines = BenchFeedPage(10000, 11, 990);
  WebFetcher->ParseFeeds();
  WebFetcher->Lines = RealLines();
  WebFetcher->ParseLines();
  const TTpRecArray Transponders = WebFetcher->Transponders;
  const TChRecArray Channels = WebFetcher->Channels;
  const int32_t TpCount = WebFetcher->TpCount;
  const int32_t ChCount = WebFetcher->ChCount;
  WebFetcher->SatPos = 192;
  for (auto _ : State) {
    State.PauseTiming();
    WebFetcher->Transponders = Transponders;
    WebFetcher->Channels = Channels;
    WebFetcher->TpCount = TpCount;
    WebFetcher->ChCount = ChCount;
    WebFetcher->TpCapacity = static_cast<int32_t>(Transponders.size()) - 1;
    WebFetcher->ChCapacity = static_cast<int32_t>(Channels.size()) - 1;
    State.ResumeTiming();
    WebFetcher->MergeFeeds();
    benchmark::DoNotOptimize(WebFetcher->TpCount);
  }
  State.counters["feeds"] = WebFetcher->FeedCount;
  State.counters["real transponders"] = TpCount;
  State.counters["transponders"] = WebFetcher->TpCount;
}
// One run of a fixed count: a second run of the set-up would count the allocator's leftovers
// from the first in the peak memory.
BENCHMARK(MergeDistinctFeeds)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
