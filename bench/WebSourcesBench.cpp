// Parsing speed of SatcoDX data lines, also with transponder keys crafted to collide, satellite
// loads from a warm cache beside the time that merely reading the same files takes, and the feed
// list: its parse and its merge on large pages.
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <QCoreApplication>
#include <QTemporaryDir>
#include "platform/FileUtils.h"
#include "platform/StringList.h"
#include "settings/Options.h"
#include "tests/support/KeyFrequencies.h"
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

// The distinct keys of each file of crafted and of random keys, one line each.
constexpr std::size_t KeyCount = 20000;

// One real line per frequency, with that frequency and the polarisation character "1".
std::vector<std::string> LinesWithFrequencies(const std::vector<int32_t>& Frequencies) {
  const std::string Real = RealLines().front();
  std::vector<std::string> Lines;
  Lines.reserve(Frequencies.size());
  for (const int32_t Frequency : Frequencies) {
    const std::string Digits = std::to_string(Frequency);
    std::string Line = Real;
    Line.replace(33, 10, std::string(9 - Digits.size(), '0') + Digits + "1");
    Lines.push_back(std::move(Line));
  }
  return Lines;
}

// A file with as many transponders as lines, its keys crafted to collide or random.
void ParseDistinctKeys(benchmark::State& State, std::vector<int32_t> (*Frequencies)(std::size_t)) {
  TBenchEnv Env;
  WebFetcher->Lines = LinesWithFrequencies(Frequencies(KeyCount));
  for (auto _ : State) {
    WebFetcher->TpCount = 0;
    WebFetcher->ChCount = 0;
    WebFetcher->ParseLines();
    benchmark::DoNotOptimize(WebFetcher->TpCount);
  }
  State.counters["transponders"] = WebFetcher->TpCount;
}
BENCHMARK_CAPTURE(ParseDistinctKeys, crafted, CollidingFrequencies)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseDistinctKeys, random, RandomFrequencies)->Unit(benchmark::kMillisecond);

constexpr int32_t WarmSatellites = 170;

// Cache files of 150 to 1,100 lines, like the data files of busy and quiet satellites.
void WriteWarmCache() {
  const std::vector<std::string> Lines = RealFormatLines(1100);
  for (int32_t ID = 1; ID <= WarmSatellites; ++ID) {
    const std::size_t Count = 150 + static_cast<std::size_t>(ID * 37 % 951);
    SaveLinesToFile(WebFetcher->CacheDir + SatcoDXFileName(ID * 10),
                    std::vector<std::string>(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(Count)));
  }
}

// The floor for a warm load: the same files read whole into one buffer and their line ends
// counted, with nothing parsed.
int64_t CountLinesOfFile(const std::string& Path, std::string& Buffer) {
  const int Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0)
    return -1;
  struct stat St;
  if (fstat(Fd, &St) != 0) {
    close(Fd);
    return -1;
  }
  Buffer.resize(static_cast<std::size_t>(St.st_size));
  std::size_t Done = 0;
  while (Done < Buffer.size()) {
    const ssize_t N = read(Fd, Buffer.data() + Done, Buffer.size() - Done);
    if (N <= 0)
      break;
    Done += static_cast<std::size_t>(N);
  }
  close(Fd);
  int64_t Count = 0;
  const char* P = Buffer.data();
  const char* const End = P + Done;
  while ((P = static_cast<const char*>(std::memchr(P, '\n', static_cast<std::size_t>(End - P)))) != nullptr) {
    ++Count;
    ++P;
  }
  return Count;
}

// The lines of all warm cache files, or -1 when one cannot be read.
int64_t CountWarmCacheLines(std::string& Buffer) {
  int64_t Lines = 0;
  for (int32_t ID = 1; ID <= WarmSatellites; ++ID) {
    const int64_t Count = CountLinesOfFile(WebFetcher->CacheDir + SatcoDXFileName(ID * 10), Buffer);
    if (Count < 0)
      return -1;
    Lines += Count;
  }
  return Lines;
}

void ReadCacheFilesBaseline(benchmark::State& State) {
  TBenchEnv Env;
  WriteWarmCache();
  std::string Buffer;
  int64_t Lines = 0;
  for (auto _ : State) {
    const int64_t Count = CountWarmCacheLines(Buffer);
    if (Count < 0) {
      State.SkipWithError("a cache file cannot be read");
      return;
    }
    Lines += Count;
  }
  State.SetItemsProcessed(State.iterations() * WarmSatellites);
  State.counters["lines/iter"] = benchmark::Counter(static_cast<double>(Lines), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ReadCacheFilesBaseline)->Unit(benchmark::kMillisecond);

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The warm loads, with the baseline read of the same files run between them (outside the timing)
// so that "x_baseline", their ratio, sees the same load of the machine.
void LoadSatelliteFromCache(benchmark::State& State) {
  TBenchEnv Env;
  WriteWarmCache();
  std::string Buffer;
  int64_t Channels = 0;
  double LoadSeconds = 0;
  double BaselineSeconds = 0;
  for (auto _ : State) {
    State.PauseTiming();
    const auto BaselineStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(CountWarmCacheLines(Buffer));
    BaselineSeconds += SecondsSince(BaselineStart);
    State.ResumeTiming();
    const auto LoadStart = std::chrono::steady_clock::now();
    for (int32_t ID = 1; ID <= WarmSatellites; ++ID) {
      WebFetcher->LoadSatellite(ID * 10);
      if (WebFetcher->StatusText.find(" from cache; ") == std::string::npos) {
        State.SkipWithError(WebFetcher->StatusText.c_str());
        return;
      }
      Channels += WebFetcher->ChCount;
    }
    LoadSeconds += SecondsSince(LoadStart);
  }
  State.SetItemsProcessed(State.iterations() * WarmSatellites);
  State.counters["channels/iter"] =
      benchmark::Counter(static_cast<double>(Channels), benchmark::Counter::kAvgIterations);
  State.counters["x_baseline"] = BaselineSeconds > 0 ? LoadSeconds / BaselineSeconds : 0;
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
