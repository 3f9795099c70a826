// One node for the multi-process tests of the data lock and the score file, racing the other
// processes started beside it.
//   score_appender <dir> probe          writes <dir>probe and ends (can helpers run here at all?)
//   score_appender <dir> <k>            appends records for four players on five boards
//   score_appender <dir> <k> one        appends one record, for player k
//   score_appender <dir> <k> hold <ms>  takes the data lock, then keeps it <ms> after the go
//   score_appender <dir> <k> die        takes the data lock and ends without letting go of it
// All but probe and die write <dir>ready.<k> and wait for <dir>go before they race; hold writes
// <dir>held once it has the lock.
// Exit codes: 0 done; 1 an append failed or the lock was not taken; 2 bad arguments; 3 a file
// could not be written; 4 no go came; 5 another process was inside the lock at the same time;
// 6 an append's index does not hold its record; 7 a held lock was touched by another process.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/config.h"
#include "engine/scores.h"
#include "platform/files.h"
#include "platform/process.h"
#include "support/engine/playrec.h"

namespace {

using namespace vexil;

enum TExit { exDone, exAppend, exArgs, exWrite, exNoGo, exTwoInside, exWrongIndex, exDisturbed };

// Longer than the test waits for the slowest of the other helpers to come up (300 s), so that on
// a loaded machine the first ones up do not give up while the last are still starting.
bool WaitForGo() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(360);
  while (!FileExists(HomeDir + "go")) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Under the lock, a file that only one process at a time may make: who finds it there has
// company inside the lock.
bool AloneInTheLock() {
  TDataLock lock;
  if (!lock.Held()) return false;
  const std::string marker = HomeDir + "inside";
  {
    TFile inside;
    if (!inside.Open(marker, omCreateNew)) return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return DeleteFileAt(marker);
}

// The record at index is rec, byte for byte.
bool RecordAt(int32_t index, const TPlayRec& rec) {
  TFile file;
  TPlayRec stored{};
  return file.Open(HomeDir + "vexil.dat", omRead) &&
         file.ReadAt(int64_t(index) * PlayRecSize, &stored, PlayRecSize) == PlayRecSize &&
         std::memcmp(&stored, &rec, sizeof rec) == 0;
}

TPlayRec Record(int k, const std::string& name, int32_t date) {
  return PlayRec({.name = name, .date = date, .score = k * 1000 + date % 100,
                  .seconds = uint16_t(k), .gems = uint16_t(k)});
}

// Appends rec; an existing record of the player for the board is no failure, one at a wrong
// index is.
int Append(const TPlayRec& rec) {
  int32_t index = -1;
  if (SaveNewRec(rec, index)) {
    if (!RecordAt(index, rec)) return exWrongIndex;
  } else {
    if (index < 0) return exAppend;
    if (!LoadScores() || index >= LocalCount ||
        !SameName(LocalRecs[size_t(index)].Name(), rec.Name()) ||
        LocalRecs[size_t(index)].BoardDate() != rec.BoardDate())
      return exWrongIndex;
  }
  if (!AloneInTheLock()) return exTwoInside;
  return exDone;
}

int Appends(int k) {
  struct TTry {
    int player;
    int32_t date;
  };
  std::vector<TTry> tries;
  for (int player = 0; player < 4; ++player)
    for (int32_t date = 20260101; date <= 20260105; ++date) tries.push_back({player, date});
  std::mt19937 rng(uint32_t(k) * 7919u + 1);
  std::shuffle(tries.begin(), tries.end(), rng);
  for (const TTry& t : tries) {
    // The same player in this process's own letter case.
    std::string name = "Player" + std::to_string(t.player);
    if (k % 3 == 1) name = "PLAYER" + std::to_string(t.player);
    if (k % 3 == 2) name = "player" + std::to_string(t.player);
    if (const int result = Append(Record(k, name, t.date)); result != exDone) return result;
  }
  return exDone;
}

// Whether the lock still holds our record, and only ours, as the newest.
bool StillOurs() {
  std::vector<std::string> names;
  std::string record;
  return ListDir(HomeDir + "vexil.lck", names) && names == std::vector<std::string>{"owner.1"} &&
         ReadWholeFile(HomeDir + "vexil.lck" + PathSeparator() + "owner.1", record) &&
         record.rfind("pid=" + std::to_string(ProcessId()) + "\n", 0) == 0;
}

int Hold(const std::string& k, int ms) {
  if (!LockData()) return exAppend;
  if (!ReplaceFile(HomeDir + "held", k)) return exWrite;
  if (!WaitForGo()) return exNoGo;
  const int64_t size = FileSize(HomeDir + "vexil.dat");
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int result = exDone;
  while (std::chrono::steady_clock::now() < end) {
    if (!StillOurs() || FileSize(HomeDir + "vexil.dat") != size) result = exDisturbed;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  UnlockData();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return exArgs;
  HomeDir = std::string(argv[1]) + PathSeparator();
  const std::string k = argv[2];
  const std::string mode = argc > 3 ? argv[3] : "";
  if (k == "probe") return ReplaceFile(HomeDir + "probe", "probe") ? exDone : exWrite;
  if (mode == "die") {
    if (!LockData()) return exAppend;
    std::_Exit(exDone);
  }
  if (mode == "hold") return argc > 4 ? Hold(k, std::atoi(argv[4])) : exArgs;
  if (!ReplaceFile(HomeDir + "ready." + k, k)) return exWrite;
  if (!WaitForGo()) return exNoGo;
  const int n = std::atoi(k.c_str());
  if (mode == "one") return Append(Record(n, "Player" + k, 20260101));
  return Appends(n);
}
