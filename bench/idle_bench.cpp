// What a door costs while the caller thinks: the CPU time of the whole process over a wait for
// a key of 30 seconds (VEXIL_IDLE_SECONDS changes it), with the once-a-second checks running as
// in a real visit. Goal: under 0.5 % of one core. Reported as the counter cpu_pct (per cent of
// one core over the wait); the time column is the wait itself.
//
//   build/native/bench/idle_bench
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "benchutil.h"
#include "door/door.h"
#include "door/gamescreen.h"
#include "door/sock.h"
#include "door/start.h"
#include "platform/clock.h"

namespace vexil {
namespace {

int32_t IdleSeconds() { return SecondsFromEnv("VEXIL_IDLE_SECONDS", 30); }

// A remote visit on one end of a connected pair, as the door's start-up leaves one; the caller
// on the other end sends one key after the idle time. `wait` is what the door does meanwhile.
void MeasureIdle(benchmark::State& state, const std::function<void()>& wait) {
  for (auto _ : state) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) {
      state.SkipWithError("no socket pair");
      return;
    }
    StartDoor();
    DropInfo.ComType = 2;
    DropInfo.ComNum = ends[0];
    LocalMode = false;
    SockSetHandle(ends[0]);
    LastKey.KeyTime = Session.TimeOn = NowDateTime();
    Session.MaxIdle = IdleSeconds() + 60;
    Session.TimersOn = true;
    Session.LastTick = 0;

    const int32_t seconds = IdleSeconds();
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      (void)!write(ends[1], "k", 1);
    });
    const auto wall0 = std::chrono::steady_clock::now();
    const double cpu0 = ProcessCpuSeconds();
    wait();
    const double cpu = ProcessCpuSeconds() - cpu0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    caller.join();
    SockClose(false);
    close(ends[1]);

    state.SetIterationTime(wall);
    state.counters["cpu_pct"] = 100.0 * cpu / wall;
    state.counters["cpu_ms"] = cpu * 1000.0;
  }
}

// The game's key reader, as every screen waits for "Press any key".
void BM_IdleWaitKey(benchmark::State& state) {
  MeasureIdle(state, [] { WaitKey(); });
}

// The door's own key reader, as its line editor and the local login wait.
void BM_IdleDoorReadKey(benchmark::State& state) {
  MeasureIdle(state, [] { DoorReadKey(); });
}

// A screen that polls and pauses 15 ms between polls (the main menu's animation loop), with the
// pause spent waiting on the caller's socket.
void BM_IdlePollEvery15Ms(benchmark::State& state) {
  MeasureIdle(state, [] {
    while (ReadKeyNB() == 0) WaitInput(15);
  });
}

BENCHMARK(BM_IdleWaitKey)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleDoorReadKey)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdlePollEvery15Ms)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vexil

BENCHMARK_MAIN();
