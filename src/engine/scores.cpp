#include "engine/scores.h"

#include "platform/files.h"

namespace vexil {

std::vector<TPlayRec> LocalRecs;
int32_t LocalCount = 0;
std::vector<TPlayRec> LeagueRecs;
int32_t LeagueRecCount = 0;
std::vector<uint16_t> LeagueRecBBS;
std::function<void()> OnLoadLeagueRecs;
std::vector<TPlayRec> ViewRecs;
std::vector<uint16_t> ViewBBS;
int32_t ViewCount = 0;
TIdxArr ViewOrder;
bool LeagueView = false;

int32_t TPlayRec::BoardDate() const { return 0; }
void TPlayRec::SetBoardDate(int32_t) {}
int32_t TPlayRec::PlayedDate() const { return 0; }
void TPlayRec::SetPlayedDate(int32_t) {}
int32_t TPlayRec::Score() const { return 0; }
void TPlayRec::SetScore(int32_t) {}
uint16_t TPlayRec::GemsCleared() const { return 0; }
void TPlayRec::SetGemsCleared(uint16_t) {}
uint16_t TPlayRec::ColumnsDropped() const { return 0; }
void TPlayRec::SetColumnsDropped(uint16_t) {}
uint16_t TPlayRec::Seconds() const { return 0; }
void TPlayRec::SetSeconds(uint16_t) {}
std::string_view TPlayRec::Name() const { return {}; }
void TPlayRec::SetName(std::string_view) {}

int32_t CompareNames(std::string_view, std::string_view) { return 0; }
bool SameName(std::string_view, std::string_view) { return false; }
bool LockData() { return true; }
void UnlockData() {}
bool OpenScoreFile(bool, TFile&) { return false; }
bool LoadScores() { return true; }
void BuildView(bool) {}
bool IsValidRec(int32_t) { return false; }
bool IsVisibleRec(int32_t, int32_t) { return false; }
int32_t FindRec(std::string_view, int32_t) { return -1; }
bool SaveNewRec(const TPlayRec&, int32_t& index) {
  index = -1;
  return false;
}
bool RewriteRec(int32_t, const TPlayRec&) { return false; }
bool ViewBefore(int32_t, int32_t) { return false; }

}  // namespace vexil
