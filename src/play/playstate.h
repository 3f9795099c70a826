// The one game in progress: the board being played, the live well, the falling column, the
// game's counters, flags and millisecond times, the scores to beat and the caller's score record.
// The rules change it, the play screen draws from it and the game flow sets it up and reads it
// at the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/deal.h"
#include "engine/scores_record.h"

namespace vexil {

extern TDayBoard Board;
// Low four bits 0 or a colour 1..6; FlashBit marks the Flash gem.
extern TField Well;
extern TPiece Piece;         // element 0 the top gem
extern int32_t PieceCol;     // 0..5
extern int32_t PieceRow;     // row of the bottom gem; the column covers PieceRow - 2..PieceRow
extern bool PieceIsJewel;
extern bool PieceActive;     // a column is falling
extern int32_t NextIndex;    // index in Board.Pieces of the next column to fall
extern int32_t ColumnsDropped;
extern int32_t Score;
extern int32_t GemsCleared;
extern int32_t BiggestClear;  // most gems cleared by one column, all chain passes together
extern int32_t BestChain;
extern int32_t Level;         // 1..15
extern bool WellEmptied;      // the well-emptied bonus was earned at least once
extern bool FlashCleared;
extern bool BoardHasFlash;
extern bool WasEmpty;         // the well was empty just before the last column was placed
extern int32_t EndState;      // 0 playing, 1 all columns dropped, 2 well full, 3 quit
extern bool Landed;           // the column rests on something and its lock delay runs
extern int64_t LockStart;
extern int32_t LockResets;    // lock-delay restarts used by this column, at most 12
extern int64_t LastFall;      // the last gravity step, spawn or soft-drop step
extern int64_t GameStart;
extern bool MessageShown;
extern int64_t MessageUntil;
extern bool PlayedAhead;      // the board date is after today: the score stays sealed
extern std::vector<int32_t> ScoresToBeat;  // the other players' scores on the board, best first
extern std::string LeaderName;
extern std::string LeaderBBSName;  // the leader's BBS in the league view, else empty
extern TPlayRec GameRec;
extern int32_t GameRecIndex;  // index of GameRec in vexil.dat; -1 before the first game
extern bool GamePending;      // a started game is not yet banked with its final result
extern bool GhostOn;          // kept for the whole visit

// Program-start values: no game, no record, the ghost on.
void InitPlayState();

// The cell of Well at row, col (no range check).
inline uint8_t& WellCell(int32_t row, int32_t col) { return Well[size_t(row * WellCols + col)]; }

// True when column col is within 0..5 and each of rows bottom - 2..bottom lies within 0..15 and
// is empty (the whole byte 0).
bool PieceFits(int32_t col, int32_t bottom);

}  // namespace vexil
