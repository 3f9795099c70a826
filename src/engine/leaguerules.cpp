#include "engine/leaguerules.h"

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "engine/scores.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vexil {

bool LocalOnly = false;

void InitLeagueRules() { LocalOnly = false; }

namespace {

constexpr int64_t UploadStateOffset = 55;  // Extra[0] within the 64-byte record

int32_t ClampPieces(int32_t pieces) { return pieces < 20 ? 20 : pieces > 500 ? 500 : pieces; }

}  // namespace

void ApplyLeague(uint32_t leagueId, const std::string& leagueName, const std::string& key,
                 uint16_t bbs, uint32_t seed, int32_t pieces, bool special, int32_t makeupDays,
                 int32_t aheadDay, int32_t firstDate) {
  if (leagueId == 0 || seed == 0 || bbs == 0) return;
  const int32_t today = Today();
  if (!IsValidYMD(firstDate) || firstDate > today) firstDate = today;

  TDataLock lock;
  // Another node may be rewriting vexil.ini; the next exchange brings the same values again.
  if (!lock.Held()) return;
  // The column count is compared as it will be stored: a server that sends a value outside
  // 20..500 would otherwise look like a new league at every exchange.
  pieces = ClampPieces(pieces);
  const bool isNew = leagueId != LeagueID || seed != LeagueSeed || pieces != LeaguePieces ||
                     special != LeagueSpecial;
  // Without the local records we cannot tell which boards were already played under other
  // rules; changing nothing is safe, and the next exchange tries again.
  if (!LoadScores()) return;

  int32_t latest = 0;
  for (int32_t i = 0; i < LocalCount; ++i) {
    if (!IsValidRec(i)) continue;
    const int32_t date = LocalRecs[i].BoardDate();
    if (date > latest && (isNew || !InLeague(date))) latest = date;
  }
  int32_t from = firstDate;
  if (latest >= from) from = AddDays(latest, 1);

  bool changed = false;
  if (isNew) {
    if (LeagueID != 0 && LeagueSeed != 0 && LeagueFrom != 0) {
      LeagueGapFrom = LeagueFrom;
      LeagueGapSeed = LeagueSeed;
      LeagueGapPieces = LeaguePieces;
      LeagueGapSpecial = LeagueSpecial;
    }
    LeagueID = leagueId;
    LeagueSeed = seed;
    LeaguePieces = pieces;
    LeagueSpecial = special;
    LeagueFrom = from;
    changed = true;
  } else if (from < LeagueFrom) {
    LeagueFrom = from;
    changed = true;
  }
  if (LeagueFrom < StartDate) {
    StartDate = LeagueFrom;
    changed = true;
  }
  if (leagueName != LeagueName || key != LeagueKey || bbs != LeagueBBS ||
      makeupDays != LeagueMakeup || aheadDay != LeagueAhead) {
    LeagueName = leagueName;
    LeagueKey = key;
    LeagueBBS = bbs;
    LeagueMakeup = makeupDays;
    LeagueAhead = aheadDay;
    changed = true;
  }
  LeaguePieces = ClampPieces(LeaguePieces);
  UpdateEffectiveRules();
  // A failed rewrite keeps the values for this run only; the next run's exchange brings them
  // again.
  if (changed) static_cast<void>(WriteConfig());
}

bool NeedsUpload(int32_t index) {
  if (!IsValidRec(index)) return false;
  const TPlayRec& rec = LocalRecs[index];
  const int32_t today = Today();
  // A game still marked as started may be under way on another node past midnight: it counts as
  // abandoned, and goes up as quit, only once no visit can still be playing it.
  return rec.Extra[0] == 0 && InLeague(rec.BoardDate()) && rec.BoardDate() <= today &&
         (rec.Outcome != 0 || rec.PlayedDate() < AddDays(today, -1));
}

void SetUploadState(int32_t index, uint8_t state) {
  if (index < 0 || index >= LocalCount) return;
  TFile file;
  if (!OpenScoreFile(false, file)) return;
  file.WriteAt(int64_t(index) * PlayRecSize + UploadStateOffset, &state, 1);
  if (index < int32_t(LocalRecs.size())) LocalRecs[index].Extra[0] = state;
  ScoresChanged();
  file.Close();
}

std::string BBSNameOf(uint16_t bbs) {
  if (bbs == LeagueBBS && !BBSName.empty()) return BBSName;
  if (bbs < LeagueBBSNames.size() && !LeagueBBSNames[bbs].empty()) return LeagueBBSNames[bbs];
  if (bbs == 0) return {};
  return "BBS #" + std::to_string(bbs);
}

std::string ShortBBSName(uint16_t bbs, int32_t width) {
  std::string s = BBSNameOf(bbs);
  if (width < int32_t(s.size()) && s.size() > 4 && UpperAscii(s.substr(0, 4)) == "THE ")
    s.erase(0, 4);
  if (width < 0) width = 0;
  if (int32_t(s.size()) > width) s.resize(size_t(width));
  while (!s.empty() && uint8_t(s.back()) <= 32) s.pop_back();
  return s;
}

int32_t CountLeagueBBSes() {
  int32_t count = 0;
  bool selfCounted = false;
  for (size_t n = 1; n < LeagueBBSNames.size(); ++n) {
    const bool hidden = n < LeagueBBSHidden.size() && LeagueBBSHidden[n];
    if (LeagueBBSNames[n].empty() || hidden) continue;
    ++count;
    if (n == LeagueBBS) selfCounted = true;
  }
  if (!selfCounted && LeagueBBS != 0) ++count;
  return count;
}

void SetLeagueView(bool wantLeague) {
  const bool league = wantLeague && LeagueJoined();
  if (league != LeagueView) UseView(league);
}

void ViewForToday() { SetLeagueView(!LocalOnly && LeagueFrom != 0 && Today() >= LeagueFrom); }

void ViewForDate(int32_t date) { SetLeagueView(!LocalOnly && InLeague(date)); }

void LocalView() { SetLeagueView(false); }

uint16_t ViewBBSOf(int32_t index) {
  if (!LeagueView || index < 0 || index >= int32_t(ViewBBS.size())) return 0;
  return ViewBBS[size_t(index)];
}

TBoardKind BoardKindShown(int32_t date) {
  return LeagueView ? LeagueBoardKind(date) : BoardKindFor(date);
}

}  // namespace vexil
