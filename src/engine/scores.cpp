#include "engine/scores.h"

#include <algorithm>
#include <cstring>

#include "engine/scores_internal.h"
#include "platform/text.h"

namespace vexil {

std::vector<TPlayRec> LocalRecs;
int32_t LocalCount = 0;
std::vector<TPlayRec> LeagueRecs;
int32_t LeagueRecCount = 0;
std::vector<uint16_t> LeagueRecBBS;
std::function<bool()> OnLoadLeagueRecs;
TViewRecs ViewRecs;
std::vector<uint16_t> ViewBBS;
int32_t ViewCount = 0;
TIdxArr ViewOrder;
bool LeagueView = false;

namespace scorestore {

const char* const ScoreFileName = "vexil.dat";

uint64_t scoresVersion = 1;
uint64_t appendFromVersion = 0;
uint64_t appendVersion = 0;
int32_t appendBase = 0;

bool currentValid = false;
bool ownView = false;
std::vector<int32_t> aheadRecs;
TViewStamp currentStamp;
TBuiltView otherView;
TCallerMarks callerMarks;
TUnranked unranked;

void NoteAppended(int32_t base) {
  appendFromVersion = scoresVersion;
  // Records appended leave the view's own as they were: the caller's marks of them still hold.
  const bool marksHeld =
      callerMarks.viewVersion != 0 && callerMarks.viewVersion == ViewRecs.Version();
  const bool unrankedHeld = unranked.viewVersion != 0 && unranked.viewVersion == ViewRecs.Version();
  ScoresChanged();
  if (marksHeld) callerMarks.viewVersion = ViewRecs.Version();
  if (unrankedHeld) unranked.viewVersion = ViewRecs.Version();
  appendVersion = scoresVersion;
  appendBase = base;
}

}  // namespace scorestore

using namespace scorestore;

void ScoresChanged() {
  ++scoresVersion;
  // The view in place reads the records where they are: it shows the change as it stands.
  ViewRecs.NoteChanged();
}

void InitScores() {
  ScoresChanged();
  appendFromVersion = appendVersion = 0;
  appendBase = 0;
  currentValid = false;
  ownView = false;
  otherView = TBuiltView{};
  callerMarks = TCallerMarks{};
  unranked = TUnranked{};
  aheadRecs.clear();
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

void TViewRecs::clear() {
  head_ = nullptr;
  headCount_ = 0;
  picked_ = nullptr;
  picks_.clear();
  own_.clear();
  NoteChanged();
}

void TViewRecs::Over(const TPlayRec* head, size_t count) {
  head_ = head;
  headCount_ = count;
  NoteChanged();
}

void TViewRecs::PickFrom(const TPlayRec* from) {
  picked_ = from;
  NoteChanged();
}

void TViewRecs::Own(std::vector<TPlayRec> recs) {
  own_ = std::move(recs);
  head_ = own_.data();
  headCount_ = own_.size();
  picked_ = nullptr;
  picks_.clear();
  NoteChanged();
}

namespace {

void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

void TPlayRec::SetBoardDate(int32_t v) { Store32(BoardDateLE, uint32_t(v)); }
void TPlayRec::SetPlayedDate(int32_t v) { Store32(PlayedDateLE, uint32_t(v)); }
void TPlayRec::SetScore(int32_t v) { Store32(ScoreLE, uint32_t(v)); }
void TPlayRec::SetGemsCleared(uint16_t v) { Store16(GemsClearedLE, v); }
void TPlayRec::SetColumnsDropped(uint16_t v) { Store16(ColumnsDroppedLE, v); }
void TPlayRec::SetSeconds(uint16_t v) { Store16(SecondsLE, v); }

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

}  // namespace vexil
