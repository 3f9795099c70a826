// The daily deal: from a board seed and a board date, the day's board kind, starting well,
// start level and falling columns. It is a pure function of the date and the seed, column count
// and special-boards switch in force for it, and must give the same board bit for bit on every
// node and build, because scores are compared board against board.
#pragma once

#include <array>
#include <cstdint>

namespace vexil {

enum TBoardKind : int32_t { bkClassic = 0, bkDebris = 1, bkFlash = 2, bkRush = 3, bkCanyon = 4 };

extern const char* const BoardKindNames[5];  // "Classic" ..., indexed by TBoardKind
extern const char* const BoardKindDescs[5];  // one line for the board preview

constexpr int32_t WellRows = 16;
constexpr int32_t WellCols = 6;
constexpr int32_t MaxPieces = 500;
constexpr uint8_t MagicJewel = 7;  // all three gems of a Magic Jewel column
constexpr uint8_t FlashBit = 0x80;  // marks the Flash gem; the low four bits keep its colour

// The well, row after row (row r, column c at r * WellCols + c), row 0 at the top, row 15 the
// floor. A cell's low four bits are 0 (empty) or a colour 1..6.
using TField = std::array<uint8_t, WellRows * WellCols>;
// One falling column, element 0 the top gem; three MagicJewel values make a Magic Jewel.
using TPiece = std::array<uint8_t, 3>;

struct TDayBoard {
  int32_t Date;
  TBoardKind Kind;
  TField Well;
  int32_t StartLevel;  // 7 on a Rush day, else 1
  int32_t PieceCount;  // 20..500
  std::array<TPiece, MaxPieces> Pieces;  // entries from PieceCount on are left as they were
};

// Which seed and rules hold for a date: the joined league's from LeagueFrom on (whatever the
// InterBBS switch says), else the previous league's period, else the BBS's own.
bool InLeague(int32_t date);
bool InLeagueGap(int32_t date);
int32_t PiecesFor(int32_t date);

// The generator: xorshift (13, 17, 5) on a 32-bit state owned by the caller. Each date has four
// independent streams: 1 board kind, 2 starting well, 3 columns, 4 Magic Jewels.
uint32_t XorShiftNext(uint32_t& state);
void SeedStream(uint32_t& state, int32_t date, int32_t stream, uint32_t seed);
void SeedForDate(uint32_t& state, int32_t date, int32_t stream);
uint32_t RandBelow(uint32_t& state, uint32_t n);  // n >= 1; 0..n-1

TBoardKind KindFromRoll(uint32_t roll);  // roll 0..99
TBoardKind BoardKindFor(int32_t date);
// The kind the joined league deals for a date, for any date: the league's records are the
// league's boards, whether or not the date lies in this BBS's own league period.
TBoardKind LeagueBoardKind(int32_t date);

// True when colour g at (row, col) would close three in a line with cells dealt before it in
// the deal's fill order (floor up, left to right).
bool WouldMatch(const TField& well, int32_t row, int32_t col, uint8_t g);
void DealBoard(int32_t date, TDayBoard& board);

}  // namespace vexil
