#include "engine/config.h"

namespace vexil {

int32_t PiecesPerDay = 60;
int32_t MakeupDays = 30;
int32_t PlayAheadDay = 22;
bool SpecialBoards = true;
uint32_t BoardSeed = 0;
int32_t StartDate = 0;
bool InterBBS = false;
std::string LeagueServer;
std::string BBSName;
std::string LeagueName;
uint32_t LeagueID = 0;
std::string LeagueKey;
uint16_t LeagueBBS = 0;
int32_t LeagueFrom = 0;
int32_t LeagueGapFrom = 0;
uint32_t LeagueGapSeed = 0;
int32_t LeagueGapPieces = 60;
bool LeagueGapSpecial = true;
uint32_t LeagueSeed = 0;
int32_t LeaguePieces = 60;
bool LeagueSpecial = true;
int32_t LeagueMakeup = 30;
int32_t LeagueAhead = 22;

std::string HomeDir;
std::string CurrentUser;
int32_t EffectiveMakeupDays = 30;
int32_t EffectivePlayAheadDay = 22;

std::string PlatformName() { return {}; }
std::string VersionText() { return "v2026.10.31.2"; }
void ReadConfig() {}
void UpdateEffectiveRules() {}
uint32_t NewBoardSeed() { return 1; }
bool LeagueSupported() { return true; }
bool LeagueConfigured() { return false; }
bool LeagueJoined() { return false; }
void WriteConfig() {}
void LoadConfig() {}
void ValidateConfig(int32_t, bool&) {}

}  // namespace vexil
