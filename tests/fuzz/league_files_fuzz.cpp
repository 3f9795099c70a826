// Any vexil.lgs and vexil.lgb must read without a fault: the BBS table stays within its limits
// with clean names, the loader takes only records of listed, visible, other BBSes, and the state
// read back from what the program writes is the state it wrote.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/config.h"
#include "engine/leaguerules.h"
#include "engine/start.h"
#include "fuzz_dir.h"
#include "league/leaguefiles.h"
#include "league/start.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

// Records of BBS numbers 0 to 9, so that the fuzzed table decides which of them load.
std::string RecordFile() {
  std::string bytes;
  for (uint16_t bbs = 0; bbs < 10; ++bbs) {
    vexil::TLgRec rec{};
    rec.SetLgBBS(bbs);
    rec.LgPlay.Mark = vexil::PlayRecMark;
    rec.LgPlay.SetBoardDate(20260305);
    rec.LgPlay.SetName("Player " + std::to_string(bbs));
    bytes.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  return bytes;
}

bool Clean(const std::string& name) {
  if (name.size() > 30 || (!name.empty() && (name.front() == ' ' || name.back() == ' ')))
    return false;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || b == 255) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  StartEngine();
  StartLeague();
  HomeDir = FuzzDir("lgfiles");
  InterBBS = true;
  LeagueServer = "league.example";
  BBSName = "Fuzz BBS";
  LeagueID = 7;
  LeagueBBS = 3;
  // The input is vexil.lgs, a NUL byte, and vexil.lgb.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string lgs = input.substr(0, cut);
  const std::string lgb = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  if (!ReplaceFile(HomeDir + LeagueStateFileName, lgs) ||
      !ReplaceFile(HomeDir + LeagueBbsFileName, lgb) ||
      !ReplaceFile(HomeDir + LeagueRecordsFileName, RecordFile()))
    return 0;

  LoadLeagueState();
  const uint32_t league = League;
  const int64_t cursor = Cursor, lastOK = LastOK, lastTry = LastTry;
  const std::string lastError = LastError;
  const uint32_t lgsLeague = ReadLgsLeague();
  SaveLeagueState();
  LoadLeagueState();
  if (League != league || Cursor != cursor || LastOK != lastOK || LastTry != lastTry ||
      LastError != lastError)
    std::abort();
  // The state as written leads with its League line, which ReadLgsLeague must find.
  if (ReadLgsLeague() != league) std::abort();
  if (!ReplaceFile(HomeDir + LeagueStateFileName, lgs)) return 0;
  if (ReadLgsLeague() != lgsLeague) std::abort();

  LoadLeagueScores();
  const size_t n = LeagueBBSNames.size();
  if (n < 1 || n > 65001 || LeagueBBSHidden.size() != n || !LeagueBBSNames[0].empty() ||
      LeagueBBSHidden[0])
    std::abort();
  for (const std::string& name : LeagueBBSNames)
    if (!Clean(name)) std::abort();
  if (LeagueRecCount != int32_t(LeagueRecs.size()) || LeagueRecBBS.size() != LeagueRecs.size())
    std::abort();
  if (lgsLeague != LeagueID && LeagueRecCount != 0) std::abort();
  for (uint16_t bbs : LeagueRecBBS)
    if (bbs == 0 || bbs == LeagueBBS || bbs >= n || LeagueBBSNames[bbs].empty() ||
        LeagueBBSHidden[bbs])
      std::abort();
  return 0;
}
