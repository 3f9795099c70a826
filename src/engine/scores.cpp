#include "engine/scores.h"

#include <algorithm>
#include <cstring>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/text.h"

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

void InitScores() {
  LocalRecs.clear();
  LocalCount = 0;
  LeagueRecs.clear();
  LeagueRecCount = 0;
  LeagueRecBBS.clear();
  OnLoadLeagueRecs = nullptr;
  ViewRecs.clear();
  ViewBBS.clear();
  ViewCount = 0;
  ViewOrder.clear();
  LeagueView = false;
}

namespace {

const char* const ScoreFileName = "vexil.dat";
const char* const LockDirName = "vexil.lck";

uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool InUse(const TPlayRec& rec) { return rec.Mark == PlayRecMark && rec.NameBytes[0] != 0; }

// Reads vexil.dat into LocalRecs. False when the file is there but cannot be opened; complete
// is false as well when it was opened but not read in full, so records may be missing.
bool ReadScoreFile(bool& complete) {
  LocalRecs.clear();
  LocalCount = 0;
  complete = false;
  if (!FileExists(HomeDir + ScoreFileName)) {
    complete = true;
    return true;
  }
  TFile file;
  if (!OpenScoreFile(false, file)) return false;
  const int64_t size = file.Size();
  // A torn tail (an append cut short) is not a record.
  const int64_t count = std::min<int64_t>(std::max<int64_t>(size, 0) / PlayRecSize, INT32_MAX);
  if (count > 0) {
    LocalRecs.resize(size_t(count));
    const int64_t got = file.ReadAt(0, LocalRecs.data(), count * PlayRecSize);
    LocalCount = got > 0 ? int32_t(got / PlayRecSize) : 0;
    LocalRecs.resize(size_t(LocalCount));
  }
  complete = size >= 0 && LocalCount == count;
  return true;
}

// LoadScores, telling the caller whether every record of the file is in LocalRecs.
bool LoadScoresChecked(bool& complete) {
  if (!ReadScoreFile(complete)) {
    BuildView(false);
    return false;
  }
  const bool joined = LeagueJoined();
  if (joined && OnLoadLeagueRecs) OnLoadLeagueRecs();
  BuildView(LeagueView && joined);
  return true;
}

// The ranking order with its common fields packed into two words, so that sorting rarely needs
// to look at the records themselves. Both words are compared unsigned, ascending.
struct TRankKey {
  uint64_t high;  // board date ascending, then score descending
  uint64_t low;   // seconds ascending, then date played ascending
  int32_t index;
};

TRankKey RankKeyOf(int32_t index) {
  const TPlayRec& r = ViewRecs[size_t(index)];
  const uint32_t date = uint32_t(r.BoardDate()) ^ 0x80000000u;
  const uint32_t score = ~(uint32_t(r.Score()) ^ 0x80000000u);
  const uint32_t played = uint32_t(r.PlayedDate()) ^ 0x80000000u;
  return {uint64_t(date) << 32 | score, uint64_t(r.Seconds()) << 32 | played, index};
}

// The rest of the order, for records equal in every packed field.
bool TieBefore(int32_t a, int32_t b) {
  const int32_t byName = CompareNames(ViewRecs[size_t(a)].Name(), ViewRecs[size_t(b)].Name());
  if (byName != 0) return byName < 0;
  if (LeagueView) {
    const uint16_t bbsA = size_t(a) < ViewBBS.size() ? ViewBBS[size_t(a)] : 0;
    const uint16_t bbsB = size_t(b) < ViewBBS.size() ? ViewBBS[size_t(b)] : 0;
    if (bbsA != bbsB) return bbsA < bbsB;
  }
  return a < b;
}

void SortViewOrder() {
  std::vector<TRankKey> keys;
  keys.reserve(ViewOrder.size());
  for (int32_t i : ViewOrder) keys.push_back(RankKeyOf(i));
  std::sort(keys.begin(), keys.end(), [](const TRankKey& a, const TRankKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return TieBefore(a.index, b.index);
  });
  for (size_t i = 0; i < keys.size(); ++i) ViewOrder[i] = keys[i].index;
}

}  // namespace

int32_t TPlayRec::BoardDate() const { return int32_t(Load32(BoardDateLE)); }
void TPlayRec::SetBoardDate(int32_t v) { Store32(BoardDateLE, uint32_t(v)); }
int32_t TPlayRec::PlayedDate() const { return int32_t(Load32(PlayedDateLE)); }
void TPlayRec::SetPlayedDate(int32_t v) { Store32(PlayedDateLE, uint32_t(v)); }
int32_t TPlayRec::Score() const { return int32_t(Load32(ScoreLE)); }
void TPlayRec::SetScore(int32_t v) { Store32(ScoreLE, uint32_t(v)); }
uint16_t TPlayRec::GemsCleared() const { return Load16(GemsClearedLE); }
void TPlayRec::SetGemsCleared(uint16_t v) { Store16(GemsClearedLE, v); }
uint16_t TPlayRec::ColumnsDropped() const { return Load16(ColumnsDroppedLE); }
void TPlayRec::SetColumnsDropped(uint16_t v) { Store16(ColumnsDroppedLE, v); }
uint16_t TPlayRec::Seconds() const { return Load16(SecondsLE); }
void TPlayRec::SetSeconds(uint16_t v) { Store16(SecondsLE, v); }

std::string_view TPlayRec::Name() const {
  const size_t length = std::min<size_t>(NameBytes[0], MaxNameLength);
  return {reinterpret_cast<const char*>(NameBytes + 1), length};
}

void TPlayRec::SetName(std::string_view name) {
  const size_t length = std::min<size_t>(name.size(), MaxNameLength);
  std::memset(NameBytes, 0, sizeof NameBytes);
  NameBytes[0] = uint8_t(length);
  std::memcpy(NameBytes + 1, name.data(), length);
}

int32_t CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t ca = uint8_t(UpCaseAscii(uint8_t(a[i])));
    const uint8_t cb = uint8_t(UpCaseAscii(uint8_t(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

bool LockData() {
  const std::string path = HomeDir + LockDirName;
  for (int tries = 0; tries < 60; ++tries) {
    if (MakeDir(path)) return true;
    SleepMs(50);
  }
  // Waited out: a lock this old was left by a process that died holding it. Go on; our
  // UnlockData clears it for the writers after us.
  return true;
}

void UnlockData() { RemoveDir(HomeDir + LockDirName); }

bool OpenScoreFile(bool create, TFile& file) {
  const std::string path = HomeDir + ScoreFileName;
  for (int tries = 0; tries < 20; ++tries) {
    if (FileExists(path)) {
      if (file.Open(path, omReadWrite)) return true;
    } else {
      if (!create) return false;
      // Created if missing, kept if another node made it a moment ago.
      if (file.Open(path, omCreate)) return true;
    }
    SleepMs(100);
  }
  return false;
}

bool LoadScores() {
  bool complete;
  return LoadScoresChecked(complete);
}

void BuildView(bool league) {
  LeagueView = league;
  ViewRecs.clear();
  ViewBBS.clear();
  if (league) {
    const size_t leagueCount =
        std::min(size_t(std::max(LeagueRecCount, 0)), LeagueRecs.size());
    ViewRecs.reserve(leagueCount + size_t(LocalCount));
    ViewBBS.reserve(leagueCount + size_t(LocalCount));
    ViewRecs.assign(LeagueRecs.begin(), LeagueRecs.begin() + std::ptrdiff_t(leagueCount));
    for (size_t i = 0; i < leagueCount; ++i)
      ViewBBS.push_back(i < LeagueRecBBS.size() ? LeagueRecBBS[i] : 0);
    for (int32_t i = 0; i < LocalCount; ++i) {
      if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
        ViewRecs.push_back(LocalRecs[size_t(i)]);
        ViewBBS.push_back(LeagueBBS);
      }
    }
  } else {
    ViewRecs.assign(LocalRecs.begin(), LocalRecs.begin() + LocalCount);
  }
  ViewCount = int32_t(ViewRecs.size());
  const int32_t today = Today();
  ViewOrder.clear();
  for (int32_t i = 0; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) ViewOrder.push_back(i);
  SortViewOrder();
}

bool IsValidRec(int32_t index) {
  return index >= 0 && index < LocalCount && size_t(index) < LocalRecs.size() &&
         InUse(LocalRecs[size_t(index)]);
}

bool IsVisibleRec(int32_t index, int32_t today) {
  if (index < 0 || size_t(index) >= ViewRecs.size()) return false;
  const TPlayRec& rec = ViewRecs[size_t(index)];
  return InUse(rec) && rec.BoardDate() <= today;
}

int32_t FindRec(std::string_view name, int32_t date) {
  for (int32_t i = 0; i < LocalCount; ++i) {
    const TPlayRec& rec = LocalRecs[size_t(i)];
    if (rec.BoardDate() == date && InUse(rec) && SameName(rec.Name(), name)) return i;
  }
  return -1;
}

bool SaveNewRec(const TPlayRec& rec, int32_t& index) {
  index = -1;
  TDataLock lock;
  // Without every record in hand a second record for the board cannot be ruled out.
  bool complete;
  if (!LoadScoresChecked(complete) || !complete) return false;
  index = FindRec(rec.Name(), rec.BoardDate());
  if (index >= 0) return false;
  TFile file;
  if (!OpenScoreFile(true, file)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  const int64_t position = size / PlayRecSize * PlayRecSize;
  if (!file.WriteAt(position, &rec, PlayRecSize)) return false;
  index = int32_t(position / PlayRecSize);
  return true;
}

bool RewriteRec(int32_t index, const TPlayRec& rec) {
  if (index < 0) return false;
  TFile file;
  if (!OpenScoreFile(false, file)) return false;
  return file.WriteAt(int64_t(index) * PlayRecSize, &rec, PlayRecSize);
}

bool ViewBefore(int32_t a, int32_t b) {
  const TRankKey ka = RankKeyOf(a);
  const TRankKey kb = RankKeyOf(b);
  if (ka.high != kb.high) return ka.high < kb.high;
  if (ka.low != kb.low) return ka.low < kb.low;
  return TieBefore(a, b);
}

}  // namespace vexil
