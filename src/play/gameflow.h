// The way into a game and out of it: the board preview, the caller's one try made to count in
// vexil.dat, the count-in, the game itself, its ending with the finishing bonus, the score sent
// to the league when an exchange is due, and the results screen with the caller's place.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// Program-start values.
void InitGameFlow();

// The whole flow for a board date (YYYYMMDD). True when a game was started, that is its record
// created in vexil.dat; false when the date cannot be played now, the caller declined at the
// preview, or the record was refused (the caller was told why). It loads the scores once before
// the game and once after it (again after an exchange with the league that the game led to).
bool PlayBoard(int32_t date);
// The board preview, with the date's score to beat from the scores as loaded; true when the
// caller drops in (Enter or space), false on ESC or Q.
bool PreviewBoard(int32_t date);
// Shades the well's gems row by row from the floor up; the next RedrawWell repaints the well.
void WellFullAnimation();
// The results of the game that just ended (EndState, Board and the counters of the play state),
// the caller's place from the scores as loaded; where it would show, a final record that could
// not be written is reported.
void ResultsScreen(int32_t playScore, int32_t finishBonus, int32_t rowsBonus, int32_t emptyRows);
// One row of the results table, then the next row.
void ResultRow(const std::string& label, const std::string& value, uint8_t valueAttr);

}  // namespace vexil
