// BBS against BBS: in the league view, one month's table of the league's BBSes, each scoring
// for every board date its best game that day, with its days, wins, players, games and average.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/scores_record.h"

namespace vexil {

// One BBS's line of the table.
struct TRow {
  uint16_t RowBBS = 0;
  int64_t RowTotal = 0;     // the best game of each board date of the month, summed
  int64_t RowScoreSum = 0;  // every game of the month, summed
  int32_t RowDays = 0;      // board dates with a game
  int32_t RowWins = 0;      // board dates whose day winner is the BBS's
  int32_t RowPlayers = 0;
  int32_t RowGames = 0;
  int32_t RowLastDay = 0;   // the board date last counted into RowDays and RowTotal
};

// The rows of one table, in the order they were made, with each BBS number's row found through
// an index rather than a search of the rows.
struct TRowTable {
  std::vector<TRow> Rows;
  int32_t Count = 0;
  std::unordered_map<uint16_t, int32_t> Position;  // the row of each BBS number
};

// Fills the line list with the table of the month (YYYYMM).
void BbsVsBbsTable(int32_t month);
// Counts one game of the month into its BBS's row; headsDate: it ranks first on its board date.
void AddGameToRow(TRow& row, const TPlayRec& rec, bool headsDate);
// The title, header and lines of the month's table from its rows in ranked order.
void BbsVsBbsLines(int32_t month, const std::vector<TRow>& rows);
// The position of the BBS's row, a zeroed row appended for it when it has none.
int32_t FindOrAddRow(TRowTable& table, uint16_t bbs);
// a ranks before b: higher month score, then more wins, then more games, then the name.
bool RowBefore(const TRow& a, const TRow& b);

}  // namespace vexil
