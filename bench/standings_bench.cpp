// Standings over a big league view: the engine's forms against the plain forms of the same
// rules, on views of 100k and 1M records (10 years, 10k players, 50 BBSes). The caller's own
// all-time row (the main menu's streak) beside the all-time standings it used to be taken from.
// Run: build/native/bench/standings_bench
#include <benchmark/benchmark.h>

#include "engine/standings.h"
#include "platform/clock.h"
// Benchmark programs are built from one source each, so the plain forms come in whole.
#include "../tests/support/engine/standings_reference.cpp"
#include "support/fakeclock.h"

namespace vexil {
namespace {

// The last board date of the views is today, so every record is visible.
TFakeClock BenchClock(int64_t(CivilToDayNumber(2025, 12, 31)) * MsPerDay + MsPerDay / 2);

void UseView(int64_t records) {
  static int64_t current = 0;
  SetClock(&BenchClock);
  if (current == records) return;
  TRandomViewSpec spec;
  spec.Seed = 2026;
  spec.Records = int32_t(records);
  spec.Players = 10000;
  spec.BBSes = 50;
  spec.FirstDate = 20160101;
  spec.Days = YMDToDayNumber(20251231) - YMDToDayNumber(20160101) + 1;
  spec.League = true;
  MakeRandomView(spec);
  // Every day ranked beforehand, as the screens that read the view before would leave it: the
  // standings are what is timed.
  ViewOrder.All();
  current = records;
}

void BM_AllTimeStandings(benchmark::State& state) {
  UseView(state.range(0));
  TStandArr rows;
  for (auto _ : state) {
    if (state.range(1))
      AllTimeStandings(rows);
    else
      PlainAllTimeStandings(rows);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = double(rows.size());
}

void BM_MonthStandings(benchmark::State& state) {
  UseView(state.range(0));
  TStandArr rows;
  for (auto _ : state) {
    if (state.range(1))
      BuildStandings(rows, 20210601, 20210631);
    else
      PlainBuildStandings(rows, 20210601, 20210631);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = double(rows.size());
}

void BM_MonthChamps(benchmark::State& state) {
  UseView(state.range(0));
  TMonthChampArr champs;
  for (auto _ : state) {
    if (state.range(1))
      MonthChamps(champs);
    else
      PlainMonthChamps(champs);
    benchmark::DoNotOptimize(champs.data());
  }
  state.counters["months"] = double(champs.size());
}

// own:1 the caller's row alone, own:0 the whole standings and the caller's place in them.
void BM_MyAllTimeRow(benchmark::State& state) {
  UseView(state.range(0));
  CurrentUser = "Ann";
  LeagueBBS = 1;
  TStandArr rows;
  TStand mine;
  for (auto _ : state) {
    if (state.range(1)) {
      benchmark::DoNotOptimize(MyStanding(mine, 0, 99999999));
    } else {
      AllTimeStandings(rows);
      benchmark::DoNotOptimize(MyStandingRank(rows));
    }
  }
}

// fast:1 is the engine's form, fast:0 the plain one.
BENCHMARK(BM_AllTimeStandings)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->ArgNames({"records", "fast"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthStandings)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->ArgNames({"records", "fast"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyAllTimeRow)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->ArgNames({"records", "own"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthChamps)
    ->ArgsProduct({{100000, 1000000}, {1, 0}})
    ->ArgNames({"records", "fast"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
