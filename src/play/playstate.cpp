/*
 * Defines the single copy of each game-state variable declared in the header, gives InitPlayState
 * to put all of them back to program-start values, and gives PieceFits, the placement test the
 * rules use to move, drop and spawn the falling column.
 */
#include "play/playstate.h"

namespace vexil {

TDayBoard Board;
TField Well;
TPiece Piece;
int32_t PieceCol;
int32_t PieceRow;
bool PieceIsJewel;
bool PieceActive;
int32_t NextIndex;
int32_t ColumnsDropped;
int32_t Score;
int32_t GemsCleared;
int32_t BiggestClear;
int32_t BestChain;
int32_t Level;
bool WellEmptied;
bool FlashCleared;
bool BoardHasFlash;
bool WasEmpty;
int32_t EndState;
bool Landed;
int64_t LockStart;
int32_t LockResets;
int64_t LastFall;
int64_t GameStart;
bool MessageShown;
int64_t MessageUntil;
bool PlayedAhead;
std::vector<int32_t> ScoresToBeat;
std::string LeaderName;
std::string LeaderBBSName;
TPlayRec GameRec;
int32_t GameRecIndex;
bool GamePending;
bool GhostOn;

// Most values go to zero or empty, except Level, which starts at 1, GameRecIndex, which is -1
// because no record exists before the first game, and GhostOn, which starts on.
void InitPlayState() {
  Board = TDayBoard{};
  Well.fill(0);
  Piece.fill(0);
  PieceCol = 0;
  PieceRow = 0;
  PieceIsJewel = false;
  PieceActive = false;
  NextIndex = 0;
  ColumnsDropped = 0;
  Score = 0;
  GemsCleared = 0;
  BiggestClear = 0;
  BestChain = 0;
  Level = 1;
  WellEmptied = false;
  FlashCleared = false;
  BoardHasFlash = false;
  WasEmpty = false;
  EndState = 0;
  Landed = false;
  LockStart = 0;
  LockResets = 0;
  LastFall = 0;
  GameStart = 0;
  MessageShown = false;
  MessageUntil = 0;
  PlayedAhead = false;
  ScoresToBeat.clear();
  LeaderName.clear();
  LeaderBBSName.clear();
  GameRec = TPlayRec{};
  GameRecIndex = -1;
  GamePending = false;
  GhostOn = true;
}

// The bounds are checked before any cell is read because WellCell does no range check. The column
// covers bottom - 2..bottom, so a bottom of 0 or 1 fails at once. The test compares the whole
// byte, so a cell holding only FlashBit still counts as taken.
bool PieceFits(int32_t col, int32_t bottom) {
  if (col < 0 || col >= WellCols || bottom - 2 < 0 || bottom >= WellRows) return false;
  for (int32_t row = bottom - 2; row <= bottom; ++row)
    if (WellCell(row, col) != 0) return false;
  return true;
}

}  // namespace vexil
