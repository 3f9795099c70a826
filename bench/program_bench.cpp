// The program as a caller meets it, on a BBS of 100,000 local records (ten years, 2,000 players)
// and in a league of 1,000,000 more:
// - StartToTitle: the real vexil started as a BBS starts it (-N/-S on a socket), until the whole
//   title screen has been sent; the logo's animation (ten pauses of 55 ms) is taken off. Counters:
//   title_ms (goal under 100), logo_ms (the first piece of the logo, after all the start-up's
//   loading), each the best of the runs. Beside it at 1,000,000 records three floors:
//   StartStreamFloor, the score file streamed a record at a time through a plain file stream
//   (goal: title_ms at most 2 x its floor_ms); StartFloor, the same a megabyte at a time into one
//   reused buffer, the least any reading can cost; and StartHeldFloor, the file read into a
//   freshly allocated array that is then held, as any program holding the records must.
// - MenuRedraw: one main-menu redraw (the scores loaded, the view, the month's standings and the
//   caller's own all-time row built, the screen drawn and sent), goal under 50 ms; again right
//   after another node appended a score.
//   Beside it, with 100,000 and 1,000,000 local records, its floor: the score file read with one
//   read and every record aggregated into its player's total (MenuRedrawFloor).
// - IdleMenu: the main menu waiting 30 s (VEXIL_IDLE_SECONDS) with its side animation; counter
//   cpu_pct, goal under 0.5 % of one core; bytes_per_s, all that was sent, and for the idling
//   alone (from 2 s on, the first screen drawn) idle_bytes_per_s beside the figures
//   screenmeter.h works out from the caller's screen (as BM_WholeBoardBytes in play_bench);
//   goal: idle_bytes_per_s at most bound_bytes_per_s, 2 x cells_bound_bytes_per_s.
//
//   build/native/bench/program_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "benchutil.h"
#include "screenmeter.h"
#include "door/door.h"
#include "door/gamescreen.h"
#include "door/sock.h"
#include "door/start.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "league/leaguefiles.h"
#include "league/start.h"
#include "menus/mainmenu.h"
#include "menus/start.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/start.h"
#include "platform/text.h"
#include "play/start.h"
#include "support/engine/joinleague.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"

namespace vexil {
namespace {

constexpr int32_t LocalRecords = 100000;
constexpr int32_t LeagueRecords = 1000000;
constexpr int32_t FirstDay = 20160101;
constexpr int32_t LastDay = 20251231;
const char* const TestDate = "-T20251231";

// Output that goes nowhere: a local session's terminal for the in-process measures.
class TNullTerminal : public TTerminalIo {
public:
  void Write(const char*, size_t size) override { bytes += size; }
  bool WaitInput(int32_t) override { return false; }
  int32_t ReadByte() override { return -1; }
  size_t bytes = 0;
};

uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A data directory with the program's files; removed afterwards.
class TBbsDir {
public:
  TBbsDir(const std::string& name, bool league, int32_t records = LocalRecords)
      : records_(records), dir_(std::filesystem::temp_directory_path() /
             ("vexil-bench-" + name + "-" + std::to_string(ProcessId()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    StartEngine();
    StartLeague();
    HomeDir = Path("");
    SetProgramDir(HomeDir);
    BoardSeed = 4242;
    StartDate = FirstDay;
    if (league) {
      JoinTestLeague({.seed = 1, .from = FirstDay, .server = "league.example.org",
                      .bbsName = "Bench BBS"});
    }
    {
      TDataLock lock;
      if (!lock.Held() || !WriteConfig()) std::abort();
    }
    WriteScores(league);
    StartEngine();
    StartLeague();
  }
  ~TBbsDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
  void WriteScores(bool league) {
    uint32_t state = 2026;
    const int32_t days = YMDToDayNumber(LastDay) - YMDToDayNumber(FirstDay) + 1;
    std::vector<TPlayRec> recs(static_cast<size_t>(records_));
    for (int32_t i = 0; i < records_; ++i) {
      // Drawn in this order, so that the records are those of every earlier run.
      const uint8_t outcome = uint8_t(1 + Next(state) % 3);
      const int32_t score = int32_t(Next(state) % 200000);
      const uint16_t gems = uint16_t(Next(state) % 300);
      const std::string name =
          i % 97 == 0 ? std::string("Bench Caller") : "Player " + std::to_string(Next(state) % 2000);
      recs[size_t(i)] = PlayRec({.name = name,
                                 .date = AddDays(FirstDay, int32_t(int64_t(i) * days / records_)),
                                 .score = score,
                                 .outcome = outcome,
                                 .gems = gems,
                                 .columns = 60,
                                 .state = uint8_t(league ? 1 : 0)});
    }
    Put("vexil.dat", std::string(reinterpret_cast<const char*>(recs.data()), recs.size() * 64));
    if (!league) return;
    std::string table;
    for (int bbs = 1; bbs <= 50; ++bbs)
      table += std::to_string(bbs) + "\t0\tBBS number " + std::to_string(bbs) + LineBreak();
    Put(LeagueBbsFileName, table);
    // Fetched just now: no exchange is due while the benchmark runs.
    Put(LeagueStateFileName, "League=7\nLastOK=" + std::to_string(NowSeconds() + 100000) + "\n");
    std::vector<TLgRec> lg(LeagueRecords);
    for (int32_t i = 0; i < LeagueRecords; ++i) {
      TLgRec& r = lg[size_t(i)];
      r.SetLgBBS(uint16_t(2 + i % 49));
      // Drawn in this order, so that the records are those of every earlier run.
      const int32_t score = int32_t(Next(state) % 200000);
      const std::string name = "Player " + std::to_string(Next(state) % 10000);
      r.LgPlay = PlayRec({.name = name,
                          .date = AddDays(FirstDay, int32_t(int64_t(i) * days / LeagueRecords)),
                          .score = score,
                          .outcome = 1});
    }
    Put(LeagueRecordsFileName,
        std::string(reinterpret_cast<const char*>(lg.data()), lg.size() * sizeof(TLgRec)));
  }

  void Put(const std::string& name, const std::string& data) const {
    if (!ReplaceFile(Path(name), data)) std::abort();
  }

  int32_t records_;
  std::filesystem::path dir_;
};

// ---- The whole start-up, as a process ----

std::string ProgramFile() {
  return (std::filesystem::path(ProgramPath()).parent_path().parent_path() / "vexil").string();
}

// The program copied into dir, ready to start; empty (and the benchmark skipped) when vexil is
// not built beside the benchmarks.
std::string ProgramIn(const TBbsDir& dir, benchmark::State& state) {
  const std::string program = dir.Path("vexil");
  std::error_code ec;
  if (!std::filesystem::copy_file(ProgramFile(), program, ec)) {
    state.SkipWithError("vexil is not built beside the benchmarks");
    return {};
  }
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  return program;
}

// The most memory the process has held so far, in megabytes (0 when it cannot be read).
double PeakMegabytes(pid_t pid) {
  std::string status;
  if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/status", status)) return 0;
  const size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atof(status.c_str() + at + 6) / 1024.0;
}

// Starts program as a BBS does, reads until the whole title screen is there and lets the caller
// leave. Gives the milliseconds to the title (the logo's pauses taken off) and to the logo, and
// the most memory the program held until then.
void StartOnce(const std::string& program, double& titleMs, double& logoMs,
               double* peakMb = nullptr) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  const std::string socketArg = "-S" + std::to_string(ends[0]);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[1]);
    execl(program.c_str(), program.c_str(), "-N1", socketArg.c_str(), TestDate,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[0]);
  std::string got;
  double logo = -1;
  char block[65536];
  for (;;) {
    const ssize_t n = read(ends[1], block, sizeof block);
    if (n <= 0) break;
    got.append(block, size_t(n));
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - started).count();
    if (logo < 0 && got.find("\xDB\xDE") != std::string::npos) logo = ms;
    if (got.find("press a letter") != std::string::npos) {
      titleMs = ms - 10 * 55;
      logoMs = logo;
      break;
    }
  }
  if (peakMb) *peakMb = PeakMegabytes(pid);
  (void)!write(ends[1], "q", 1);
  while (read(ends[1], block, sizeof block) > 0) {
  }
  close(ends[1]);
  int status = 0;
  waitpid(pid, &status, 0);
}

void BM_StartToTitle(benchmark::State& state) {
  TBbsDir dir("start", false, int32_t(state.range(0)));
  const std::string program = ProgramIn(dir, state);
  if (program.empty()) return;
  double bestTitleMs = 1e9, bestLogoMs = 1e9;
  for (auto _ : state) {
    double titleMs = 0, logoMs = 0;
    StartOnce(program, titleMs, logoMs);
    bestTitleMs = std::min(bestTitleMs, titleMs);
    bestLogoMs = std::min(bestLogoMs, logoMs);
    state.SetIterationTime(titleMs / 1000.0);
  }
  // The best of the runs, as the floors beside it are.
  state.counters["title_ms"] = bestTitleMs;
  state.counters["logo_ms"] = bestLogoMs;
}

// A caller's session in a league of 1,000,000 records (and 100,000 local ones) once the title
// is up: peak_mb, the most memory the program held, beside records_mb, the records' own bytes.
// Goal: peak_mb at most 2 x records_mb.
void BM_LeagueSessionMemory(benchmark::State& state) {
  TBbsDir dir("memory", true);
  const std::string program = ProgramIn(dir, state);
  if (program.empty()) return;
  double peakMb = 1e9;
  for (auto _ : state) {
    double titleMs = 0, logoMs = 0, peak = 0;
    StartOnce(program, titleMs, logoMs, &peak);
    peakMb = std::min(peakMb, peak);
    state.SetIterationTime(titleMs / 1000.0);
  }
  state.counters["peak_mb"] = peakMb;
  state.counters["records_mb"] = double(LocalRecords + LeagueRecords) * PlayRecSize / 1e6;
}

// A floor's run that began at start has ended: its time is the iteration's, and floorMs the
// least so far.
void FloorRunEnded(benchmark::State& state, std::chrono::steady_clock::time_point start,
                   double& floorMs) {
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  floorMs = std::min(floorMs, ms);
  state.SetIterationTime(ms / 1000.0);
}

// The floor of the start-up: the score file streamed through once, a record at a time, as a plain
// reader of it goes (StartToTitle's goal at 1,000,000 records: at most 2 x floor_ms, the best of
// the runs).
void BM_StartStreamFloor(benchmark::State& state) {
  TBbsDir dir("start-stream-floor", false, int32_t(state.range(0)));
  double floorMs = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::ifstream in(dir.Path("vexil.dat"), std::ios::binary);
    TPlayRec rec;
    int64_t inUse = 0;
    while (in.read(reinterpret_cast<char*>(&rec), sizeof rec))
      if (rec.Mark == PlayRecMark) ++inUse;
    benchmark::DoNotOptimize(inUse);
    FloorRunEnded(state, start, floorMs);
  }
  state.counters["floor_ms"] = floorMs;
}

// The least a reading of the score file can cost: read through once, a megabyte at a time into the
// same buffer.
void BM_StartFloor(benchmark::State& state) {
  TBbsDir dir("start-floor", false, int32_t(state.range(0)));
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    TFile file;
    if (!file.Open(dir.Path("vexil.dat"), omRead)) std::abort();
    int64_t at = 0;
    for (int64_t n; (n = file.ReadAt(at, buffer.data(), int64_t(buffer.size()))) > 0;) at += n;
    benchmark::DoNotOptimize(at);
  }
}

// The floor of a start-up that holds the records, as the program must: the score file read whole,
// with one read, into a freshly allocated array that is then held (its pages are new to the
// process, as they are at every start, and made present the cheapest way the system has).
// floor_ms, the best of the runs.
void BM_StartHeldFloor(benchmark::State& state) {
  TBbsDir dir("start-held-floor", false, int32_t(state.range(0)));
  double floorMs = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TFile file;
    if (!file.Open(dir.Path("vexil.dat"), omRead)) std::abort();
    const int64_t size = file.Size();
    // Left unset, as a reader's array is before the read fills it; its pages made present in one
    // call, as the program's are.
    std::unique_ptr<TPlayRec[]> held(new TPlayRec[size_t(size / PlayRecSize)]);
    PrefaultForWriting(held.get(), size_t(size));
    if (file.ReadAt(0, held.get(), size) != size) std::abort();
    benchmark::DoNotOptimize(held.get());
    FloorRunEnded(state, start, floorMs);
  }
  state.counters["floor_ms"] = floorMs;
}

// The longest the data lock stays taken while the program starts in a league of 1,000,000
// records (every other node's save waits that long), the longest of the runs; goal: held_ms at
// most 20. Seen from outside as the lock directory being there, looked at every 50 microseconds.
void BM_StartLockHeld(benchmark::State& state) {
  TBbsDir dir("startlock", true);
  const std::string program = ProgramIn(dir, state);
  if (program.empty()) return;
  const std::string lock = dir.Path("vexil.lck");
  double longestMs = 0;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    double heldMs = 0;
    std::thread watcher([&] {
      std::chrono::steady_clock::time_point since{};
      bool held = false;
      while (!done) {
        const bool now = std::filesystem::exists(lock);
        const auto at = std::chrono::steady_clock::now();
        if (now && !held) since = at;
        if (held || now)
          heldMs = std::max(heldMs, std::chrono::duration<double, std::milli>(at - since).count());
        held = now;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    double titleMs = 0, logoMs = 0;
    StartOnce(program, titleMs, logoMs);
    done = true;
    watcher.join();
    longestMs = std::max(longestMs, heldMs);
    state.SetIterationTime(heldMs / 1000.0);
  }
  state.counters["held_ms"] = longestMs;
}

// ---- A redraw of the menu, in the process ----

struct TMenuSession {
  TNullTerminal terminal;
  TFakeClock clock{int64_t(CivilToDayNumber(2025, 12, 31)) * MsPerDay + MsPerDay / 2};

  TMenuSession() {
    SetTerminalIo(&terminal);
    SetClock(&clock);
    StartPlatform();
    StartDoor();
    StartPlay();
    StartMenus();
    LocalMode = true;
    Session.PipeCodes = false;
  }
  ~TMenuSession() {
    SetTerminalIo(nullptr);
    SetClock(nullptr);
  }
};

void Redraw() {
  LoadScores();
  DrawMainMenu(0, false);
  FlushOut();
}

// The floor of a redraw with nothing changed: the score file read whole with one read and every
// record aggregated once into its player's total (by the name with a..z folded).
void ReadAndAggregate(const std::string& path, std::vector<TPlayRec>& recs,
                      std::unordered_map<std::string, int64_t>& totals) {
  TFile file;
  if (!file.Open(path, omRead)) std::abort();
  recs.resize(size_t(file.Size() / PlayRecSize));
  const int64_t want = int64_t(recs.size()) * PlayRecSize;
  if (file.ReadAt(0, recs.data(), want) != want) std::abort();
  totals.clear();
  std::string key;
  for (const TPlayRec& rec : recs) {
    if (rec.Mark != PlayRecMark) continue;
    key.assign(rec.Name());
    for (char& c : key) c = char(UpCaseAscii(uint8_t(c)));
    totals[key] += rec.Score();
  }
}

void BM_MenuRedrawFloor(benchmark::State& state) {
  TBbsDir dir("redraw-floor", false, int32_t(state.range(0)));
  std::vector<TPlayRec> recs;
  std::unordered_map<std::string, int64_t> totals;
  for (auto _ : state) {
    ReadAndAggregate(dir.Path("vexil.dat"), recs, totals);
    benchmark::DoNotOptimize(totals.size());
  }
  state.counters["records"] = double(recs.size());
}

// Another node's game of the last day, its n-th: appended to vexil.dat as a save does.
void SaveAnotherNodesGame(int32_t n) {
  int32_t index = 0;
  SaveNewRec(PlayRec({.name = "Other Node " + std::to_string(n), .date = LastDay,
                      .score = 1000 + n + 1, .outcome = 1}),
             index);
}

void BM_MenuRedraw(benchmark::State& state) {
  const bool league = state.range(0) != 0;
  const bool afterAnotherNode = state.range(1) != 0;
  const int32_t records = int32_t(state.range(2));
  TBbsDir dir(league ? "redraw-league" : "redraw", league, records);
  TMenuSession session;
  std::string failure;
  if (!LoadConfig(failure)) std::abort();
  CurrentUser = "Bench Caller";
  Redraw();
  int32_t n = 0;
  for (auto _ : state) {
    if (afterAnotherNode) {
      state.PauseTiming();
      SaveAnotherNodesGame(n++);
      state.ResumeTiming();
    }
    Redraw();
  }
  state.counters["records"] = double(LocalCount + LeagueRecCount);
  state.counters["bytes"] = double(session.terminal.bytes) / double(state.iterations() + 1);
}

// The first redraw after another node's game, beside the redraw after it with nothing changed,
// at 1,000,000 local records; each run starts from a session that has just drawn the menu once.
// Goal: first_ms at most 2 x later_ms.
void BM_FirstRedrawAfterAnotherNode(benchmark::State& state) {
  TBbsDir dir("redraw-first", false, int32_t(state.range(0)));
  TMenuSession session;
  std::string failure;
  if (!LoadConfig(failure)) std::abort();
  CurrentUser = "Bench Caller";
  int32_t n = 0;
  double firstMs = 1e9, laterMs = 1e9;
  const auto timed = [](auto f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  for (auto _ : state) {
    InitScores();
    Redraw();
    SaveAnotherNodesGame(n++);
    const double first = timed(Redraw);
    laterMs = std::min(laterMs, timed(Redraw));
    firstMs = std::min(firstMs, first);
    state.SetIterationTime(first / 1000.0);
  }
  state.counters["first_ms"] = firstMs;
  state.counters["later_ms"] = laterMs;
}

// ---- The menu idling, in the process ----

void BM_IdleMenu(benchmark::State& state) {
  // Only the waiting is measured: a small score file keeps the one redraw out of the figure.
  TBbsDir dir("idle", false, 1000);
  const int32_t seconds = SecondsFromEnv("VEXIL_IDLE_SECONDS", 30);
  for (auto _ : state) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
    StartPlatform();
    StartDoor();
    StartPlay();
    StartMenus();
    std::string failure;
    if (!LoadConfig(failure)) std::abort();
    CurrentUser = "Bench Caller";
    DropInfo.ComType = 2;
    DropInfo.ComNum = ends[0];
    LocalMode = false;
    SockSetHandle(ends[0]);
    LastKey.KeyTime = Session.TimeOn = NowDateTime();
    Session.MaxIdle = seconds + 60;
    Session.TimersOn = true;
    Session.PipeCodes = false;
    size_t received = 0;
    std::thread caller([&] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
      char block[65536];
      while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = recv(ends[1], block, sizeof block, MSG_DONTWAIT);
        if (n > 0) received += size_t(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      (void)!write(ends[1], "q", 1);
    });
    constexpr double DrawnAfter = 2.0;
    const auto start = std::chrono::steady_clock::now();
    TScreenMeter meter([&] {
      return std::chrono::steady_clock::now() - start > std::chrono::duration<double>(DrawnAfter);
    });
    double wall = 0, cpu = 0;
    WallAndCpu([&] { MainMenu(); }, wall, cpu);
    caller.join();
    SockClose(false);
    close(ends[1]);
    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["bytes_per_s"] = double(received) / wall;
    meter.Report(state, "idle_bytes_per_s", wall - DrawnAfter);
  }
}

BENCHMARK(BM_StartToTitle)
    ->Arg(LocalRecords)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartStreamFloor)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartFloor)
    ->Arg(1000000)
    ->ArgName("records")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartHeldFloor)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeagueSessionMemory)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartLockHeld)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuRedraw)
    ->ArgsProduct({{0, 1}, {0, 1}, {LocalRecords}})
    ->ArgNames({"league", "after_another_node", "records"})
    ->Unit(benchmark::kMillisecond);
// A BBS of 1,000,000 local records, beside the floor of a redraw with nothing changed.
BENCHMARK(BM_MenuRedraw)
    ->ArgsProduct({{0}, {0, 1}, {1000000}})
    ->ArgNames({"league", "after_another_node", "records"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRedrawAfterAnotherNode)
    ->Arg(1000000)
    ->ArgName("records")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MenuRedrawFloor)
    ->Arg(LocalRecords)
    ->Arg(1000000)
    ->ArgName("records")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMenu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
