// Reloading the scores and rebuilding the sorted view, as every main-menu redraw and scoreboard
// screen does: local, and in a league with the hook filling the league's records; and taking and
// releasing the data lock, as every append does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/engine/playrec.h"

namespace vexil {
namespace {

// n games of 200 players over the last three years up to today, in the order they were played.
std::vector<TPlayRec> MakeRecords(int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  const int32_t today = Today();
  const int32_t days = 3 * 365;
  std::vector<TPlayRec> recs(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t date = AddDays(today, -(days - int32_t(int64_t(i) * days / n)));
    // Drawn in this order, so that the records are those of every earlier run.
    const int32_t played = rng() % 8 == 0 ? AddDays(date, 1) : date;
    const int32_t score = int32_t(rng() % 200000);
    const uint16_t seconds = uint16_t(rng() % 1200);
    const uint16_t gems = uint16_t(rng() % 900);
    const uint8_t outcome = uint8_t(1 + rng() % 3);
    const std::string name = "Player " + std::to_string(rng() % 200);
    recs[size_t(i)] = PlayRec({.name = name, .date = date, .score = score, .played = played,
                               .outcome = outcome, .seconds = seconds, .gems = gems});
  }
  return recs;
}

// A data directory holding a vexil.dat of localCount records, removed afterwards.
class TScoreFiles {
public:
  explicit TScoreFiles(int32_t localCount)
      : dir_(std::filesystem::temp_directory_path() /
             ("vexil-bench-" + std::to_string(ProcessId()))) {
    std::filesystem::create_directories(dir_);
    HomeDir = (dir_ / "").string();
    const std::vector<TPlayRec> recs = MakeRecords(localCount, 1);
    // A benchmark of an empty file would measure nothing.
    if (!ReplaceFile(HomeDir + "vexil.dat",
                     std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * 64)))
      std::abort();
  }
  ~TScoreFiles() {
    HomeDir.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

private:
  std::filesystem::path dir_;
};

void LocalView(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  TScoreFiles files(n);
  InterBBS = false;
  LeagueID = 0;
  for (auto _ : state) {
    LoadScores();
    benchmark::DoNotOptimize(ViewCount);
  }
  state.counters["visible"] = double(ViewOrder.size());
}

// The scores loaded into a process that holds none yet, as at start-up: the file read whole and
// the view built and sorted from nothing. fresh:0, the memory of the last run's records still
// there to be read over (InitScores keeps it); fresh:1, given back first, so the records' pages
// are new to the process as at a real start.
void FirstLocalLoad(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  const bool fresh = state.range(1) != 0;
  TScoreFiles files(n);
  InterBBS = false;
  LeagueID = 0;
  for (auto _ : state) {
    state.PauseTiming();
    InitScores();
    if (fresh) std::vector<TPlayRec>().swap(LocalRecs);
    state.ResumeTiming();
    LoadScores();
    benchmark::DoNotOptimize(ViewCount);
  }
}

// The floor of FirstLocalLoad: the file read whole with one read into an array that is then held;
// fresh as there: 0 the array of the last run read over, 1 one newly allocated (and left unset,
// as a reader's is before the read fills it). Goal: FirstLocalLoad at most 2 x this.
void FirstLocalLoadFloor(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  const bool fresh = state.range(1) != 0;
  TScoreFiles files(n);
  std::unique_ptr<TPlayRec[]> held;
  for (auto _ : state) {
    TFile file;
    if (!OpenDataFileToRead("vexil.dat", file)) std::abort();
    const int64_t size = file.Size();
    if (fresh || !held) {
      held.reset();
      held.reset(new TPlayRec[size_t(size / PlayRecSize)]);
      PrefaultForWriting(held.get(), size_t(size));
    }
    if (file.ReadAt(0, held.get(), size) != size) std::abort();
    benchmark::DoNotOptimize(held.get());
  }
}

// The view holds n records: a tenth from vexil.dat, the rest from the league's hook.
void LeagueViewOf(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  TScoreFiles files(n / 10);
  const std::vector<TPlayRec> league = MakeRecords(n - n / 10, 2);
  std::vector<uint16_t> bbs(league.size());
  for (size_t i = 0; i < bbs.size(); ++i) bbs[i] = uint16_t(1 + i % 40);
  InterBBS = true;
  LeagueServer = "league.example.org";
  BBSName = "Bench BBS";
  LeagueID = 1;
  LeagueBBS = 41;
  LeagueSeed = 1;
  LeagueFrom = 19900101;
  OnLoadLeagueRecs = [&] {
    LeagueRecs = league;
    LeagueRecBBS = bbs;
    LeagueRecCount = int32_t(LeagueRecs.size());
    return true;
  };
  // The league's view: each load keeps the kind of view in place.
  UseView(true);
  for (auto _ : state) {
    LoadScores();
    benchmark::DoNotOptimize(ViewCount);
  }
  state.counters["visible"] = double(ViewOrder.size());
  OnLoadLeagueRecs = nullptr;
  UseView(false);
  InterBBS = false;
  LeagueID = 0;
}

// What the data lock costs a writer when nobody else holds it: taken with its holder's record
// and released.
void DataLockRoundTrip(benchmark::State& state) {
  TScoreFiles files(0);
  for (auto _ : state) {
    if (!LockData()) std::abort();
    UnlockData();
  }
}

BENCHMARK(DataLockRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(LocalView)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstLocalLoad)
    ->ArgsProduct({{1000000}, {0, 1}})
    ->ArgNames({"", "fresh"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstLocalLoadFloor)
    ->ArgsProduct({{1000000}, {0, 1}})
    ->ArgNames({"", "fresh"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LeagueViewOf)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
