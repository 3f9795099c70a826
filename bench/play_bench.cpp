// What the game loop costs.
//   BM_GameNoKeys: CPU time of the whole process while games run on the real clock for 30 s
//     (VEXIL_GAME_SECONDS changes it) with no keys: columns only fall and lock, the record is
//     rewritten after each. Goal: at most 1 % of one core (cpu_pct) and at most 70 wakes a
//     second (wakes_per_s: returns from a sleep or a wait for input); bytes_per_s.
//   BM_ScriptedGameBytes: bytes sent to the caller per second of play in games played by the
//     automatic player on the fake clock (bytes_per_s), and on quiet ticks (quiet_tick_bytes,
//     must be 0: the well is redrawn only where it changed).
//   BM_WholeBoardBytes: whole boards through PlayBoard as a caller plays them, a key every 150 to
//     400 ms (about 3.6 a second), on the fake clock: bytes from the preview to the results
//     (board_bytes), bytes per second of play from the first falling column to the end of the
//     game (play_bytes_per_s) beside what screenmeter.h works out from the caller's screen
//     alone: cells_bound_bytes_per_s, the lower bound of the changed cells with their colour
//     changes and cursor moves; goal: play_bytes_per_s at most bound_bytes_per_s, 2 x that bound
//     (over_bound). Also the floors of the changed cells alone (floor_bytes_per_s, over_floor)
//     and with four bytes per colour a frame must set (colour_floor_bytes_per_s,
//     over_colour_floor); the bytes sent as cells, colours, moves and other
//     (sent_*_bytes_per_s); cells and bytes per frame; seconds of play and bytes of the screens
//     around it.
//   BM_ResolveFiveStepChain: one drop that clears in five passes, on the fake clock so that the
//     flashes and settle pauses take no time: what is left is the work itself.
//
//   build/native/bench/play_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "screenmeter.h"
#include "door/door.h"
#include "door/gamescreen.h"
#include "door/sock.h"
#include "door/start.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "play/gameflow.h"
#include "play/keys.h"
#include "play/playscreen.h"
#include "play/playstate.h"
#include "play/rules.h"
#include "play/start.h"
#include "support/fakeclock.h"
#include "support/gameclock.h"
#include "support/play/autoplayer.h"

namespace vexil {
namespace {

int32_t GameSeconds() { return SecondsFromEnv("VEXIL_GAME_SECONDS", 30); }

// The real clock, counting the program's wakes: every sleep and every wait for input ends in one.
class TWakeCountingClock : public TClock {
public:
  explicit TWakeCountingClock(TClock& real) : real_(real) {}
  int64_t LocalMs() override { return real_.LocalMs(); }
  int32_t UtcOffsetSeconds() override { return real_.UtcOffsetSeconds(); }
  void Sleep(int32_t ms) override {
    ++Wakes;
    real_.Sleep(ms);
  }
  bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) override {
    ++Wakes;
    return real_.WaitFor(ms, wait);
  }
  int64_t Wakes = 0;

private:
  TClock& real_;
};

// A remote visit on one end of a connected pair, as the door's start-up and the program leave
// one, with a data directory of its own; the other end is the caller's.
class TVisit {
public:
  TVisit() : dir_(std::filesystem::temp_directory_path() /
                  ("vexil-play-bench-" + std::to_string(ProcessId()))) {
    std::filesystem::create_directories(dir_);
    ok_ = socketpair(AF_UNIX, SOCK_STREAM, 0, ends_) == 0;
    StartEngine();
    StartDoor();
    StartPlay();
    HomeDir = (dir_ / "").string();
    CurrentUser = "Bench Caller";
    SetDefaultKeys(KeyMap);
    SpecialBoards = true;
    BoardSeed = 4242;
    PiecesPerDay = 500;
    DropInfo.ComType = 2;
    DropInfo.ComNum = ends_[0];
    LocalMode = false;
    SockSetHandle(ends_[0]);
    LastKey.KeyTime = Session.TimeOn = NowDateTime();
    Session.TimersOn = true;
    Session.PipeCodes = false;
    Session.LastTick = NowDateTime();
  }
  ~TVisit() {
    SockClose(false);
    if (ends_[1] >= 0) close(ends_[1]);
    HomeDir.clear();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool Ok() const { return ok_; }
  int Caller() const { return ends_[1]; }

  // A new game on the board; the score file starts empty each time.
  bool Start(const TDayBoard& board) {
    DeleteFileAt(HomeDir + "vexil.dat");
    return StartGameOn(board, board.Date);
  }

  // Takes what the door sent without waiting; the number of bytes.
  int64_t Drain() {
    int64_t total = 0;
    char block[8192];
    for (;;) {
      const ssize_t n = recv(ends_[1], block, sizeof block, MSG_DONTWAIT);
      if (n <= 0) return total;
      total += n;
    }
  }

private:
  std::filesystem::path dir_;
  int ends_[2] = {-1, -1};
  bool ok_ = false;
};

TDayBoard DealtBoard(int32_t date) {
  TDayBoard board;
  DealBoard(date, board);
  return board;
}

void BM_GameNoKeys(benchmark::State& state) {
  for (auto _ : state) {
    TVisit visit;
    if (!visit.Ok()) {
      state.SkipWithError("no socket pair");
      return;
    }
    const int32_t seconds = GameSeconds();
    std::atomic<int64_t> bytes{0};
    // The caller reads everything and, once the time is up, quits the board.
    std::thread reader([&] {
      char block[8192];
      for (;;) {
        const ssize_t n = read(visit.Caller(), block, sizeof block);
        if (n <= 0) return;
        bytes += n;
      }
    });
    std::thread quitter([&] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      (void)!write(visit.Caller(), "q", 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      (void)!write(visit.Caller(), "y", 1);
    });
    TWakeCountingClock counting(Clock());
    TScopedClock scoped(counting);
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpuSeconds();
    int32_t games = 0;
    for (int32_t day = 0; EndState != 3; ++day) {
      if (!visit.Start(DealtBoard(AddDays(20261201, day)))) {
        state.SkipWithError("score file not written");
        break;
      }
      ++games;
      NextPiece();
      if (EndState == 0) GameLoop();
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    quitter.join();
    SockClose(true);  // the reader sees the end
    reader.join();

    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
    state.counters["bytes_per_s"] = double(bytes.load()) / wall;
    state.counters["wakes_per_s"] = double(counting.Wakes) / wall;
    state.counters["wakes_per_s_bound"] = 70;
    state.counters["cpu_pct_bound"] = 1;
    state.counters["games"] = games;
  }
}

void BM_ScriptedGameBytes(benchmark::State& state) {
  TGameClock clock;
  clock.SetLocal(2026, 12, 14, 12, 0, 0);
  TScopedClock scoped(clock);
  for (auto _ : state) {
    TVisit visit;
    if (!visit.Ok()) {
      state.SkipWithError("no socket pair");
      return;
    }
    TAutoPlayer player(7);
    TKeyScript script;
    size_t next = 0;
    int64_t start = 0, bytes = 0, played = 0;
    clock.NextDue = [&] {
      return next < script.size() ? start + script[next].at
                                : std::numeric_limits<int64_t>::max();
    };
    clock.OnMoved = [&] {
      bytes += visit.Drain();
      const int64_t now = clock.TFakeClock::LocalMs();
      while (next < script.size() && start + script[next].at <= now) {
        const std::string& key = script[next++].bytes;
        (void)!write(visit.Caller(), key.data(), key.size());
      }
      player.Plan(now - start, script, next);
    };
    PiecesPerDay = 60;
    for (int32_t day = 0; day < 20; ++day) {
      if (!visit.Start(DealtBoard(AddDays(20261201, day)))) {
        state.SkipWithError("score file not written");
        break;
      }
      player.Reset();
      script.clear();
      next = 0;
      start = NowMs();
      NextPiece();
      if (EndState == 0) GameLoop();
      played += NowMs() - start;
      bytes += visit.Drain();
    }
    PiecesPerDay = 500;

    // Quiet ticks: a column between two gravity steps, nothing else moving.
    visit.Start(DealtBoard(20261201));
    NextPiece();
    RedrawWell();
    FlushOut();
    visit.Drain();
    int64_t quiet = 0;
    for (int32_t tick = 0; tick < 50; ++tick) {
      clock.Advance(8);
      RedrawWell();
      FlushOut();
      quiet += visit.Drain();
    }
    clock.OnMoved = nullptr;
    clock.NextDue = nullptr;

    state.counters["bytes_per_s"] = double(bytes) * 1000.0 / double(played);
    state.counters["play_s"] = double(played) / 1000.0;
    state.counters["quiet_tick_bytes"] = double(quiet) / 50.0;
  }
}

void BM_WholeBoardBytes(benchmark::State& state) {
  TGameClock clock;
  clock.SetLocal(2026, 12, 14, 12, 0, 0);
  TScopedClock scoped(clock);
  constexpr int32_t Boards = 10;
  for (auto _ : state) {
    TVisit visit;
    if (!visit.Ok()) {
      state.SkipWithError("no socket pair");
      return;
    }
    StartDate = 20261101;
    SpecialBoards = true;
    TKeyScript script;
    size_t next = 0;
    int64_t start = 0, bytes = 0, playBytes = 0, playMs = 0, aroundBytes = 0;
    int64_t playFrom = -1, playTo = -1;
    TAutoPlayer player(11, 150, 250);
    // Play: from the first falling column to the end of the game, its locks and clears too.
    TScreenMeter meter(
        [&] { return GamePending && EndState == 0 && (PieceActive || ColumnsDropped > 0); });
    clock.NextDue = [&] {
      return next < script.size() ? start + script[next].at
                                : std::numeric_limits<int64_t>::max();
    };
    clock.OnMoved = [&] {
      const int64_t sent = visit.Drain();
      const int64_t now = clock.TFakeClock::LocalMs();
      bytes += sent;
      // Play runs from the first falling column to the end of the game.
      if (playFrom < 0 && PieceActive && GamePending) playFrom = now;
      if (playFrom >= 0 && playTo < 0 && EndState != 0) {
        playTo = now;
        playBytes += sent;  // the last column's output
      } else if (playFrom >= 0 && playTo < 0) {
        playBytes += sent;
      }
      while (next < script.size() && start + script[next].at <= now) {
        const std::string& key = script[next++].bytes;
        (void)!write(visit.Caller(), key.data(), key.size());
      }
      if (GamePending) player.Plan(now - start, script, next);
      // The results screen waits for a key once its first 400 ms are over.
      if (!GamePending && EndState != 0 && next >= script.size())
        script.push_back({now - start + 1000, "x"});
    };
    for (int32_t board = 0; board < Boards; ++board) {
      BoardSeed = 4242 + uint32_t(board);
      DeleteFileAt(HomeDir + "vexil.dat");
      player.Reset();
      script = {{500, "\r"}};
      next = 0;
      start = NowMs();
      EndState = 0;
      playFrom = playTo = -1;
      const int64_t before = bytes;
      const int64_t playedBefore = playBytes;
      if (!PlayBoard(Today())) {
        state.SkipWithError("no game");
        break;
      }
      bytes += visit.Drain();
      playMs += playTo - playFrom;
      aroundBytes += (bytes - before) - (playBytes - playedBefore);
    }
    clock.OnMoved = nullptr;
    clock.NextDue = nullptr;
    state.counters["board_bytes"] = double(bytes) / Boards;
    meter.Report(state, "play_bytes_per_s", double(playMs) / 1000.0);
    state.counters["play_s"] = double(playMs) / 1000.0 / Boards;
    state.counters["screens_bytes"] = double(aroundBytes) / Boards;
  }
}

// The chain of five: the column 2, 2, 3 dropped into column 2 of this well clears 3, 5, 3, 3
// and 3 gems in five passes.
const char* const ChainWell[] = {"....4.", "....4.", "...31.", "...11.", "...44.",
                                 "...32.", "...332", "...244", "4.3324", "341213"};

void BM_ResolveFiveStepChain(benchmark::State& state) {
  TFakeClock clock;
  TScopedClock scoped(clock);
  TVisit visit;
  if (!visit.Ok()) {
    state.SkipWithError("no socket pair");
    return;
  }
  TField chain{};
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = 0; c < WellCols; ++c)
      if (ChainWell[r][c] != '.') chain[size_t((r + 6) * WellCols + c)] = uint8_t(ChainWell[r][c] - '0');
  chain[size_t(11 * WellCols + 2)] = 2;
  chain[size_t(12 * WellCols + 2)] = 2;
  chain[size_t(13 * WellCols + 2)] = 3;
  Board = DealtBoard(20261201);
  int64_t bytes = 0;
  for (auto _ : state) {
    Well = chain;
    Score = GemsCleared = BestChain = BiggestClear = 0;
    Level = 1;
    PieceIsJewel = false;
    WasEmpty = false;
    ResolveDrop(0);
    bytes += visit.Drain();
  }
  if (BestChain != 5 || Score != 1470) state.SkipWithError("not the chain of five");
  state.counters["bytes"] = double(bytes) / double(state.iterations());
}

BENCHMARK(BM_GameNoKeys)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ScriptedGameBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeBoardBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveFiveStepChain)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
