// One node for the concurrent key-save test: saves key sets under its own name and under four
// names every node shares (each node in its own letter case), racing the other processes
// started beside it. Every set it writes is 36 consecutive codes from k * 1000 + round * 100,
// so a record mixed from two writes shows.
//   key_saver <dir> probe     writes <dir>probe and ends (can helpers run here at all?)
//   key_saver <dir> <k>       writes <dir>ready.<k>, waits for <dir>go, then saves
#include <string>

#include "../support/helperrun.h"
#include "engine/config.h"
#include "play/keys.h"

int main(int argc, char** argv) {
  using namespace vexil;
  int k = 0;
  if (const int end = HelperStart(argc, argv, HomeDir, k); end >= 0) return end;

  auto save = [k](const std::string& name, int round) {
    CurrentUser = name;
    for (int i = 0; i < ActionCount * KeySlots; ++i)
      KeyMap[size_t(i)] = uint16_t(k * 1000 + round * 100 + i);
    return SaveKeys();
  };
  for (int round = 0; round < 3; ++round) {
    if (!save("Node " + std::to_string(k), round)) return 1;
    std::string shared = "Shared " + std::to_string((k + round) % 4);
    if (k % 3 == 1) shared = "SHARED " + shared.substr(7);
    if (k % 3 == 2) shared = "shared " + shared.substr(7);
    if (!save(shared, round)) return 1;
  }
  return 0;
}
