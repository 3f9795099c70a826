/*
 * Builds two scoreboard tables and two BBS counts the plain way, with linear searches through the
 * rows made so far and an insertion sort. Both table builders walk ViewOrder.All() in order and
 * keep the previous record's board date, so each record knows whether it heads a new date before
 * AddGameToRow adds it. The finished rows go to the same line writers the program uses,
 * BbsVsBbsLines and KindRecordsLines.
 */
#include "support/menus/scoreboard_reference.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "menus/bbsvs.h"
#include "menus/records.h"
#include "support/engine/standings_reference.h"

namespace vexil {

// Each BBS number counts once, however many records carry it; an empty list gives 0.
int32_t PlainCountDistinctBBS(const TIdxArr& recs) {
  std::vector<uint16_t> seen;
  for (const int32_t i : recs)
    if (std::find(seen.begin(), seen.end(), ViewBBSOf(i)) == seen.end()) seen.push_back(ViewBBSOf(i));
  return int32_t(seen.size());
}

int32_t PlainCountStandBBS(const TStandArr& rows) {
  std::vector<uint16_t> seen;
  for (const TStand& row : rows)
    if (std::find(seen.begin(), seen.end(), row.BBS) == seen.end()) seen.push_back(row.BBS);
  return int32_t(seen.size());
}

void PlainBbsVsBbsTable(int32_t month) {
  std::vector<TRow> rows;
  // Returns the row index for bbs, appending a fresh row when none matches; rows only grow, so an
  // index taken earlier stays valid.
  const auto findOrAdd = [&rows](uint16_t bbs) {
    for (size_t r = 0; r < rows.size(); ++r)
      if (rows[r].RowBBS == bbs) return r;
    TRow row;
    row.RowBBS = bbs;
    rows.push_back(row);
    return rows.size() - 1;
  };
  // Each named BBS that is not hidden gets a row even with no games; index 0 is skipped, and n
  // stays below 65536 so that it fits a uint16_t.
  for (size_t n = 1; n < LeagueBBSNames.size() && n < 65536; ++n)
    if (!LeagueBBSNames[n].empty() && !(n < LeagueBBSHidden.size() && LeagueBBSHidden[n]))
      findOrAdd(uint16_t(n));
  if (LeagueBBS != 0) findOrAdd(LeagueBBS);

  // A month's dates run from month * 100 + 1 to month * 100 + 31; month 7, for example, gives 701
  // to 731.
  const int32_t first = month * 100 + 1, last = month * 100 + 31;
  int32_t previousDate = 0;
  for (const int32_t i : ViewOrder.All()) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    // The previous date moves on for every record, including those skipped below, so a record in
    // the month heads a date whenever the record before it had another date.
    const bool headsDate = rec.BoardDate() != previousDate;
    previousDate = rec.BoardDate();
    if (rec.BoardDate() < first || rec.BoardDate() > last) continue;
    AddGameToRow(rows[findOrAdd(ViewBBSOf(i))], rec, headsDate);
  }
  TStandArr standings;
  PlainBuildStandings(standings, first, last);
  // The players count is one per standings row over the same date range, credited to that row's
  // BBS.
  for (const TStand& s : standings) rows[findOrAdd(s.BBS)].RowPlayers += 1;

  // Stable insertion sort: a row moves left only while RowBefore puts it strictly before its
  // neighbour, so rows that tie keep the order they were added in.
  for (size_t p = 1; p < rows.size(); ++p) {
    const TRow row = rows[p];
    size_t q = p;
    while (q > 0 && RowBefore(row, rows[q - 1])) {
      rows[q] = rows[q - 1];
      --q;
    }
    rows[q] = row;
  }
  BbsVsBbsLines(month, rows);
}

void PlainKindRecordsTable(int32_t kind) {
  TStandArr rows;
  TGameRecords games;
  int32_t previousDate = 0;
  for (const int32_t i : ViewOrder.All()) {
    const TPlayRec& rec = ViewRecs[size_t(i)];
    const bool headsDate = rec.BoardDate() != previousDate;
    previousDate = rec.BoardDate();
    // A record of another kind is skipped only after it has moved the previous date on.
    if (BoardKindShown(rec.BoardDate()) != kind) continue;
    games.Meet(i);
    const uint16_t bbs = ViewBBSOf(i);
    size_t r = 0;
    while (r < rows.size() && !(rows[r].BBS == bbs && SameName(rows[r].Name, rec.Name()))) ++r;
    if (r == rows.size()) {
      TStand row;
      row.Name = std::string(rec.Name());
      row.BBS = bbs;
      // A new row starts at Best -1 and LastDay 0 until AddGameToRow counts its first game.
      row.Best = -1;
      row.LastDay = 0;
      rows.push_back(row);
    }
    AddGameToRow(rows[r], rec, headsDate);
  }
  KindRecordsLines(kind, rows, games);
}

}  // namespace vexil
