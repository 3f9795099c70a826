// The league client: loading the league's records through the engine's hook (fresh, and again
// with the files unchanged), and one whole exchange with the league test server on loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "league/start.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/engine/joinleague.h"
#include "support/engine/playrec.h"
#include "support/leagueserver.h"

namespace vexil {
namespace {

// A data directory of its own for one benchmark, removed afterwards.
class TBenchDir {
public:
  explicit TBenchDir(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             ("vexil-bench-" + name + "-" + std::to_string(ProcessId()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StartEngine();
    StartLeague();
    HomeDir = (dir_ / "").string();
    SetProgramDir(HomeDir);
  }
  ~TBenchDir() {
    StartEngine();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

private:
  std::filesystem::path dir_;
};

// A benchmark over files that could not be written would measure nothing.
void Put(const std::string& path, const std::string& data) {
  if (!ReplaceFile(path, data)) std::abort();
}

// League 7 of 50 BBSes, this one number 1, and vexil.lgr of n records of the other 49.
void MakeLeagueFiles(int32_t n) {
  JoinTestLeague({.seed = 1, .from = 20250101, .server = "league.example.org",
                  .bbsName = "Bench BBS"});
  std::string table;
  for (int bbs = 1; bbs <= 50; ++bbs)
    table += std::to_string(bbs) + "\t0\tBBS number " + std::to_string(bbs) + LineBreak();
  Put(HomeDir + LeagueBbsFileName, table);
  Put(HomeDir + LeagueStateFileName, "League=7\n");
  std::vector<TLgRec> recs(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    TLgRec& r = recs[size_t(i)];
    r.SetLgBBS(uint16_t(2 + i % 49));
    r.LgPlay = PlayRec({.name = "Player " + std::to_string(i % 5000),
                        .date = 20250101 + (i / 5000) % 28,
                        .score = 1000 + i % 90000,
                        .outcome = 1});
  }
  Put(HomeDir + LeagueRecordsFileName,
      std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * sizeof(TLgRec)));
}

// Each iteration loads the league files as the first load of a run: the arrays start without
// memory of their own.
void TimeFirstLoads(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<TPlayRec>().swap(LeagueRecs);
    std::vector<uint16_t>().swap(LeagueRecBBS);
    LeagueCacheSig.clear();
    state.ResumeTiming();
    OnLoadLeagueRecs();
    benchmark::DoNotOptimize(LeagueRecs.data());
  }
}

void LoadLeagueRecords(benchmark::State& state) {
  TBenchDir dir("lgload");
  MakeLeagueFiles(int32_t(state.range(0)));
  TimeFirstLoads(state);
  state.counters["loaded"] = double(LeagueRecCount);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

TPlayRec Score(int32_t i) {
  return PlayRec({.name = "Caller " + std::to_string(i), .date = Today(), .score = 5000 + i,
                  .outcome = 1, .seconds = 300, .columns = 60});
}

// A league whose server numbered one record at the last slot: every node's first load of a
// vexil.lgr of 528 MB that holds 66 bytes of data, the rest a hole of the file.
void LoadLeagueRecordsFarSlot(benchmark::State& state) {
  TBenchDir dir("lgfar");
  MakeLeagueFiles(0);
  TLgRec far{};
  far.SetLgBBS(2);
  far.LgPlay = Score(0);
  {
    TFile file;
    if (!OpenLeagueRecords(file) ||
        !file.WriteAt(int64_t(MaxLeagueSlots - 1) * LgRecSize, &far, LgRecSize))
      std::abort();
  }
  TimeFirstLoads(state);
  state.counters["loaded"] = double(LeagueRecCount);
}

// Every reload of the scores after the first, while no exchange has written the files.
void LoadLeagueRecordsUnchanged(benchmark::State& state) {
  TBenchDir dir("lgkeep");
  MakeLeagueFiles(int32_t(state.range(0)));
  OnLoadLeagueRecs();
  for (auto _ : state) {
    OnLoadLeagueRecs();
    benchmark::DoNotOptimize(LeagueRecs.data());
  }
  state.counters["loaded"] = double(LeagueRecCount);
}


// One exchange that sends 500 scores and fetches 100,000 records; the time is the wall time of
// the exchange and of the load of the scores after it, as the screen that ran it loads what it
// brought; the counters the bytes each way on the wire (as the server counted them).
void ExchangeUploadAndFetch(benchmark::State& state) {
  const auto uploads = int32_t(state.range(0));
  const auto records = int32_t(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    TLeagueServer server;
    if (!server.Ok()) {
      state.SkipWithError(server.Why().c_str());
      return;
    }
    TBenchDir dir("exchange");
    Put(HomeDir + "vexil.ini",
        "InterBBS=1\nLeagueServer=" + server.Address() + "\nBBSName=Bench BBS\nBoardSeed=4242\n");
    std::string failure;
    if (!LoadConfig(failure)) {
      state.SkipWithError(failure.c_str());
      return;
    }
    if (!SyncWithLeague(true)) {
      state.SkipWithError(("join: " + LastError).c_str());
      return;
    }
    server.Control("FILL " + std::to_string(records));
    std::string scores;
    for (int32_t i = 0; i < uploads; ++i) {
      const TPlayRec rec = Score(i);
      scores.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    Put(HomeDir + "vexil.dat", scores);
    const int64_t in = server.Stat("bytes_in");
    const int64_t out = server.Stat("bytes_out");
    state.ResumeTiming();

    const bool ok = SyncWithLeague(true);
    LoadScores();

    state.PauseTiming();
    if (!ok) state.SkipWithError(LastError.c_str());
    state.counters["sent_bytes"] = double(server.Stat("bytes_in") - in);
    state.counters["received_bytes"] = double(server.Stat("bytes_out") - out);
    state.counters["league_records"] = double(LeagueRecCount);
    state.counters["fetches"] = double(server.Stat("gets") - 1);
    state.ResumeTiming();
  }
}

BENCHMARK(LoadLeagueRecords)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLeagueRecordsFarSlot)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadLeagueRecordsUnchanged)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExchangeUploadAndFetch)
    ->Args({500, 100000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
