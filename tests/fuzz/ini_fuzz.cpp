// Any vexil.ini must read without a fault, leave every checked value in range, and write a file
// that reads back to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/start.h"
#include "fuzz_dir.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

std::string ReadAndWrite() {
  using namespace vexil;
  ReadConfig();
  bool rewrite = false;
  ValidateConfig(0, rewrite);
  if (BoardSeed == 0) BoardSeed = 1;
  std::string written;
  if (!WriteConfig() || !ReadWholeFile(HomeDir + "vexil.ini", written)) std::abort();
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  InitConfig();
  HomeDir = FuzzDir("ini");
  if (!ReplaceFile(HomeDir + "vexil.ini", std::string(reinterpret_cast<const char*>(data), size)))
    return 0;
  ReadAndWrite();
  if (PiecesPerDay < 20 || PiecesPerDay > 500 || MakeupDays < 0 || MakeupDays > 366 ||
      PlayAheadDay < 0 || PlayAheadDay > 31 || LeaguePieces < 20 || LeaguePieces > 500 ||
      LeagueGapPieces < 20 || LeagueGapPieces > 500 || EffectiveMakeupDays < 0 ||
      EffectiveMakeupDays > 366 || EffectivePlayAheadDay < 0 || EffectivePlayAheadDay > 31 ||
      !IsValidYMD(StartDate) || BBSName.size() > 30 ||
      (LeagueFrom != 0 && !IsValidYMD(LeagueFrom)) ||
      (LeagueID != 0 && (LeagueSeed == 0 || LeagueFrom == 0)))
    std::abort();
  // What the program writes, it reads back as written (after one pass that drops what reading
  // trims, such as blanks at the end of a cut name).
  InitConfig();
  HomeDir = FuzzDir("ini");
  const std::string second = ReadAndWrite();
  InitConfig();
  HomeDir = FuzzDir("ini");
  const std::string third = ReadAndWrite();
  if (second != third) std::abort();
  return 0;
}
