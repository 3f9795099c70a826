/*
 * Builds one month's BBS-against-BBS table from the league view and writes it into the board's
 * line list. BbsVsBbsTable first makes a row for every named, unhidden BBS and for the own BBS. It
 * then walks the month's view records in date order, feeding each game to AddGameToRow and
 * counting each player once per BBS. RowBefore ranks the rows, and BbsVsBbsLines turns them into
 * title, header and coloured lines. FindOrAddRow keeps Rows, Count and Position in step.
 */
#include "menus/bbsvs.h"

#include <algorithm>
#include <string>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores_view.h"
#include "menus/sblines.h"

namespace vexil {

namespace {

// Every value a uint16_t BBS number can take; caps the BBS table so each index casts without
// wrapping.
constexpr int32_t BBSNumbers = 65536;

// Division rounding down, also for a negative sum.
int64_t FloorDiv(int64_t a, int64_t b) {
  // C++ division truncates toward zero, so when a remainder is left and the signs differ the
  // quotient is one too high: -7 / 2 gives q -3 and remainder -1, so -4.
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

int32_t FindOrAddRow(TRowTable& table, uint16_t bbs) {
  // A new BBS gets position Count, the index its row is about to take at the back of Rows.
  const auto [at, added] = table.Position.try_emplace(bbs, table.Count);
  if (added) {
    ++table.Count;
    TRow row;
    row.RowBBS = bbs;
    table.Rows.push_back(row);
  }
  return at->second;
}

bool RowBefore(const TRow& a, const TRow& b) {
  if (a.RowTotal != b.RowTotal) return a.RowTotal > b.RowTotal;
  if (a.RowWins != b.RowWins) return a.RowWins > b.RowWins;
  if (a.RowGames != b.RowGames) return a.RowGames > b.RowGames;
  // The name breaks only full ties; stable_sort keeps creation order where names also compare
  // equal.
  return CompareNames(BBSNameOf(a.RowBBS), BBSNameOf(b.RowBBS)) < 0;
}

void BbsVsBbsTable(int32_t month) {
  TRowTable table;
  const size_t listed = std::min(LeagueBBSNames.size(), size_t(BBSNumbers));
  // Number 0 is skipped. A listed, named and unhidden BBS gets a row even with no games this
  // month, so it shows with zeros.
  for (size_t n = 1; n < listed; ++n) {
    const bool hidden = n < LeagueBBSHidden.size() && LeagueBBSHidden[n];
    if (!LeagueBBSNames[n].empty() && !hidden) FindOrAddRow(table, uint16_t(n));
  }
  // The own BBS is always in the table, even when unnamed or hidden.
  if (LeagueBBS != 0) FindOrAddRow(table, LeagueBBS);

  // ViewOrder runs by board date, so the month is one stretch of it. A record heads its date
  // when the record before it in the whole view has another date.
  const TOrderSpan days = ViewOrder.Dates(month * 100 + 1, month * 100 + 31);
  // Starting from the date of the record just before the month lets the month's first record head
  // its date exactly when its date differs from that one.
  int32_t previousDate = days.DateBefore();
  TPlayerRows players;
  players.Clear();
  for (const int32_t i : days) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    const int32_t date = rec.BoardDate();
    const bool headsDate = date != previousDate;
    previousDate = date;
    const uint16_t bbs = ViewBBSOf(i);
    // FindOrAddRow may append, so the row is fetched by index after the call; a BBS not in the
    // table gets its row here.
    TRow& row = table.Rows[size_t(FindOrAddRow(table, bbs))];
    AddGameToRow(row, rec, headsDate);
    // A player is a row of the month's standings: counted here at the first game met.
    bool added;
    players.FindOrAdd(bbs, rec.Name(), added);
    if (added) row.RowPlayers += 1;
  }
  std::stable_sort(table.Rows.begin(), table.Rows.end(), RowBefore);
  BbsVsBbsLines(month, table.Rows);
}

void AddGameToRow(TRow& row, const TPlayRec& rec, bool headsDate) {
  row.RowGames += 1;
  row.RowScoreSum += rec.Score();
  // The records of one date come best first: the first of the BBS's is its best that day.
  if (row.RowLastDay != rec.BoardDate()) {
    row.RowLastDay = rec.BoardDate();
    row.RowDays += 1;
    row.RowTotal += rec.Score();
  }
  // Only one record per date heads it across all BBSes, so at most one BBS wins each date.
  if (headsDate) row.RowWins += 1;
}

void BbsVsBbsLines(int32_t month, const std::vector<TRow>& rows) {
  const int32_t mon = month % 100;
  // Months outside 1 to 12 show their number instead of an abbreviation.
  const std::string abbrev = mon >= 1 && mon <= 12 ? MonthAbbrevs[mon] : std::to_string(mon);
  ListTitle = "BBS vs BBS  \xFA  " + RecordMonthTitle(month);
  ListSubtitle = "Each day a BBS scores its best game on that board.  The month adds them up.";
  ListHeader = PadLeft("#", 3) + "  " + PadRight("BBS", 26) + PadLeft(abbrev + " score", 10) +
               PadLeft("Days", 6) + PadLeft("Wins", 6) + PadLeft("Players", 9) +
               PadLeft("Games", 7) + PadLeft("Average", 9);
  int32_t place = 0;
  for (const TRow& row : rows) {
    ++place;
    const bool own = row.RowBBS == LeagueBBS;
    // ListCount before this line is added: the position the own BBS's line will take.
    if (own) ListOwnLine = ListCount;
    // Rounds halves up: a sum of 10 over 4 games gives (10 + 2) / 4 = 3, and -10 gives (-10 + 2) /
    // 4 = -2; FloorDiv keeps negative sums rounding the same way.
    const std::string average =
        row.RowGames > 0 ? Thousands(FloorDiv(row.RowScoreSum + row.RowGames / 2, row.RowGames))
                         : "-";
    const std::string line = TTableLine()
                                 .Number(std::to_string(place), 3)
                                 .Text("  ")
                                 .Name(ShortBBSName(row.RowBBS, 26), 26)
                                 .Number(Thousands(row.RowTotal), 10)
                                 .Number(std::to_string(row.RowDays), 6)
                                 .Number(std::to_string(row.RowWins), 6)
                                 .Number(std::to_string(row.RowPlayers), 9)
                                 .Number(std::to_string(row.RowGames), 7)
                                 .Number(average, 9)
                                 .Str();
    AddBoardLine(line, RankColour(place, own));
  }
  // Happens only with no listed BBSes, no own BBS and no games.
  if (rows.empty()) AddBoardLine("     No BBSes yet.", 8);
}

}  // namespace vexil
