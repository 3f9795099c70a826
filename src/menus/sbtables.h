// The table builders behind six of the scoreboard tabs: one day's ranking, the daily winners of
// a month, the month's and the all-time standings, the monthly champions and the highest single
// days of a board kind. Each reads the current view and fills the line list; none draws.
#pragma once

#include <cstdint>

#include "engine/standings.h"

namespace vexil {

// Start-up: no table kept.
void InitSbTables();

void DayTable(int32_t date);
void DailyWinnersTable(int32_t month);  // month YYYYMM
void MonthlyStandingsTable(int32_t month);
void MonthlyChampionsTable();
void AllTimeTable();
// The All-Time table built afresh from the view (AllTimeTable keeps it for the next opening).
void AllTimeLines();
void TopDaysTable(int32_t kind);  // a TBoardKind, 0 to 4
// The header and lines of the Month and All-Time tabs.
void StandingsLines(const TStandArr& rows);
// The board-kind choices on one row, the selected one highlighted; -1 is "All".
void DrawKindSelector(int32_t row, int32_t selected, bool withAll);

}  // namespace vexil
