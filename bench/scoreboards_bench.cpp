// Every scoreboard tab's table built from a loaded view: a BBS of 100,000 local records (ten
// years, 2,000 players) and a league of 1,000,000 records (ten years, 10,000 players on 50
// BBSes). The tables that find rows through an index are measured beside their plain forms.
// The All-Time and Records tabs are measured again in a league of 1,000,000 records and about
// 426,000 players, built the first time (after a record of the view changed) and opened again
// with nothing changed, beside their floor: the standings aggregated and sorted, nothing more.
// Run: build/native/bench/scoreboards_bench
#include <benchmark/benchmark.h>

#include <string>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "menus/bbsvs.h"
#include "menus/records.h"
#include "menus/sblines.h"
#include "menus/sbtables.h"
#include "platform/clock.h"
// Benchmark programs are built from one source each, so the plain forms come in whole.
#include "../tests/support/menus/scoreboard_reference.cpp"
#include "../tests/support/engine/standings_reference.cpp"
#include "support/fakeclock.h"

namespace vexil {
namespace {

// The last board date of the views is today, so every record is visible.
TFakeClock BenchClock(int64_t(CivilToDayNumber(2025, 12, 31)) * MsPerDay + MsPerDay / 2);

constexpr int64_t LocalRecords = 100000;
// A view of 1,000,000 league records spread over about 426,000 players.
constexpr int64_t ManyPlayers = 1000001;

// The local view for 100,000 records, the league view for any other number.
void UseView(int64_t records) {
  static int64_t current = 0;
  SetClock(&BenchClock);
  if (current == records) return;
  const bool league = records != LocalRecords;
  BoardSeed = 4242;
  StartDate = 20160101;
  CurrentUser = "Ann";
  LeagueID = league ? 7 : 0;
  LeagueFrom = league ? 20160101 : 0;
  LeagueSeed = 99;
  LeagueBBS = 1;
  BBSName = "Home Base";
  LeagueBBSNames.assign(51, std::string());
  LeagueBBSHidden.assign(51, false);
  for (size_t n = 1; n <= 50; ++n) LeagueBBSNames[n] = "The BBS number " + std::to_string(n);
  TRandomViewSpec spec;
  spec.Seed = 2026;
  spec.Records = int32_t(records == ManyPlayers ? 1000000 : records);
  spec.Players = records == ManyPlayers ? 820000 : league ? 10000 : 2000;
  spec.BBSes = 50;
  spec.FirstDate = 20160101;
  spec.Days = YMDToDayNumber(20251231) - YMDToDayNumber(20160101) + 1;
  spec.League = league;
  MakeRandomView(spec);
  // Every day ranked beforehand, as the screens that read the view before would leave it: the
  // tables are what is timed.
  ViewOrder.All();
  current = records;
}

template <typename F>
void Measure(benchmark::State& state, F build) {
  UseView(state.range(0));
  for (auto _ : state) {
    ClearBoardList();
    build();
    benchmark::DoNotOptimize(ListLines.data());
  }
  state.counters["lines"] = double(ListCount);
}

void BM_Day(benchmark::State& state) { Measure(state, [] { DayTable(20251231); }); }
void BM_Winners(benchmark::State& state) { Measure(state, [] { DailyWinnersTable(202512); }); }
void BM_Month(benchmark::State& state) { Measure(state, [] { MonthlyStandingsTable(202512); }); }
void BM_Champs(benchmark::State& state) { Measure(state, [] { MonthlyChampionsTable(); }); }
void BM_AllTime(benchmark::State& state) { Measure(state, [] { AllTimeTable(); }); }

void BM_TopDays(benchmark::State& state) {
  const int32_t kind = int32_t(state.range(1));
  Measure(state, [kind] { TopDaysTable(kind); });
}

void BM_RecordsAll(benchmark::State& state) { Measure(state, [] { AllRecordsTable(); }); }

// kind 0 to 4; fast:1 the program's form, fast:0 the plain one.
void BM_RecordsKind(benchmark::State& state) {
  const int32_t kind = int32_t(state.range(1));
  if (state.range(2))
    Measure(state, [kind] { KindRecordsTable(kind); });
  else
    Measure(state, [kind] { PlainKindRecordsTable(kind); });
}

void BM_BbsVsBbs(benchmark::State& state) {
  if (state.range(1))
    Measure(state, [] { BbsVsBbsTable(202512); });
  else
    Measure(state, [] { PlainBbsVsBbsTable(202512); });
}

// The floor of the All-Time and Records tabs: the all-time standings aggregated and sorted.
void BM_StandingsFloor(benchmark::State& state) {
  UseView(state.range(0));
  // Aggregating and sorting only: the view's days ranked beforehand.
  ViewOrder.All();
  TStandArr rows;
  for (auto _ : state) {
    rows.clear();
    BuildStandings(rows, 0, 99999999);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["players"] = double(rows.size());
}

// again:0 a record of the view changes before every build (undone after), again:1 nothing does.
// The view changed is brought up to date (built again and ranked) before the clock runs, as a
// load puts it in place before a screen reads it: what is timed is the table.
template <typename F>
void MeasureFirstAndAgain(benchmark::State& state, F build) {
  UseView(state.range(0));
  const bool again = state.range(1) != 0;
  TPlayRec& changed = ViewRecs[size_t(ViewOrder.All()[ViewOrder.size() / 2])];
  const int32_t score = changed.Score();
  int32_t n = 0;
  ClearBoardList();
  build();
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      changed.SetScore(score + (++n & 1));
      // The view reads the records where they are held: the change is noted as any is.
      ScoresChanged();
      ViewOrder.All();
      state.ResumeTiming();
    }
    ClearBoardList();
    build();
    benchmark::DoNotOptimize(ListLines.data());
  }
  changed.SetScore(score);
  ScoresChanged();
  state.counters["lines"] = double(ListCount);
}

void BM_AllTimeTab(benchmark::State& state) { MeasureFirstAndAgain(state, [] { AllTimeTable(); }); }
void BM_RecordsTab(benchmark::State& state) {
  MeasureFirstAndAgain(state, [] { AllRecordsTable(); });
}

BENCHMARK(BM_StandingsFloor)->Arg(ManyPlayers)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTimeTab)
    ->ArgsProduct({{ManyPlayers}, {0, 1}})
    ->ArgNames({"records", "again"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsTab)
    ->ArgsProduct({{ManyPlayers}, {0, 1}})
    ->ArgNames({"records", "again"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_Day)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Winners)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Month)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Champs)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllTime)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TopDays)
    ->ArgsProduct({{LocalRecords, 1000000}, {0, 1, 2, 3, 4}})
    ->ArgNames({"records", "kind"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsAll)->Arg(LocalRecords)->Arg(1000000)->ArgName("records")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordsKind)
    ->ArgsProduct({{LocalRecords, 1000000}, {0, 1, 2, 3, 4}, {1}})
    ->ArgNames({"records", "kind", "fast"})
    ->Unit(benchmark::kMillisecond);
// The plain form searches every row for every record: Classic (the most played) and Canyon.
BENCHMARK(BM_RecordsKind)
    ->ArgsProduct({{LocalRecords, 1000000}, {0, 4}, {0}})
    ->ArgNames({"records", "kind", "fast"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BbsVsBbs)
    ->ArgsProduct({{1000000}, {1, 0}})
    ->ArgNames({"records", "fast"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
