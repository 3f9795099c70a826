// One node for the concurrent-append test: appends records for four players on five boards,
// racing the other processes started beside it.
//   score_appender <dir> probe     writes <dir>probe and ends (can helpers run here at all?)
//   score_appender <dir> <k>       writes <dir>ready.<k>, waits for <dir>go, then appends
#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/config.h"
#include "engine/scores.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  using namespace vexil;
  if (argc != 3) return 2;
  HomeDir = std::string(argv[1]) + PathSeparator();
  const std::string arg = argv[2];
  if (arg == "probe") return ReplaceFile(HomeDir + "probe", "probe") ? 0 : 3;
  const int k = std::stoi(arg);
  if (!ReplaceFile(HomeDir + "ready." + arg, arg)) return 3;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!FileExists(HomeDir + "go")) {
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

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
    TPlayRec rec{};
    rec.Mark = PlayRecMark;
    // The same player in this process's own letter case.
    std::string name = "Player" + std::to_string(t.player);
    if (k % 3 == 1) name = "PLAYER" + std::to_string(t.player);
    if (k % 3 == 2) name = "player" + std::to_string(t.player);
    rec.SetName(name);
    rec.SetBoardDate(t.date);
    rec.SetPlayedDate(t.date);
    rec.SetGemsCleared(uint16_t(k));
    rec.SetSeconds(uint16_t(k));
    rec.SetScore(k * 1000 + t.date % 100);
    int32_t index = -1;
    if (!SaveNewRec(rec, index) && index < 0) return 1;
  }
  return 0;
}
