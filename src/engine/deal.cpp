/*
 * Deals each date's board from the date and a seed: LeagueSeed from the league start on,
 * LeagueGapSeed in the gap period before it, otherwise BoardSeed. The kind, the starting well, the
 * pieces and the jewel positions each come from their own xorshift stream, seeded from date,
 * stream number and seed. A change to the draws in one stream therefore leaves the other streams
 * unchanged. Piece counts and whether special kinds are allowed follow the same league, gap,
 * own-rules precedence. The code reads the configuration on every call and keeps no state of its
 * own.
 */
#include "engine/deal.h"

#include "engine/config.h"

namespace vexil {

const char* const BoardKindNames[5] = {"Classic", "Debris", "Flash", "Rush", "Canyon"};
const char* const BoardKindDescs[5] = {
    "A clean, empty well. Pure matching.",
    "A field of loose gems on the floor.",
    "Dig down to the flashing gem for a bonus.",
    "A fast day: the gems start at full tilt.",
    "Gem walls on both sides, a gap down the middle.",
};

namespace {

// Each value is mixed into SeedStream, so changing one changes every deal drawn from that stream.
enum : int32_t { StreamKind = 1, StreamWell = 2, StreamPieces = 3, StreamJewels = 4 };

bool SpecialFor(int32_t date) {
  if (InLeague(date)) return LeagueSpecial;
  if (InLeagueGap(date)) return LeagueGapSpecial;
  return SpecialBoards;
}

TBoardKind RollKind(uint32_t& state) { return KindFromRoll(RandBelow(state, 100)); }

uint8_t& Cell(TField& well, int32_t row, int32_t col) { return well[row * WellCols + col]; }

}  // namespace

// A league date needs a joined league and a start date, and counts from LeagueFrom on.
bool InLeague(int32_t date) { return LeagueID != 0 && LeagueFrom != 0 && LeagueFrom <= date; }

bool InLeagueGap(int32_t date) {
  // The gap period runs from LeagueGapFrom up to, but not including, the league's start.
  return LeagueGapFrom != 0 && LeagueGapFrom <= date && !InLeague(date);
}

int32_t PiecesFor(int32_t date) {
  int32_t pieces = PiecesPerDay;
  if (InLeague(date))
    pieces = LeaguePieces;
  else if (InLeagueGap(date))
    pieces = LeagueGapPieces;
  // Loading clamps these already; clamping again keeps a deal inside TDayBoard::Pieces whatever
  // a caller stored in between.
  return pieces < 20 ? 20 : pieces > MaxPieces ? MaxPieces : pieces;
}

// A zero state would stay zero forever, which is why SeedStream never leaves one.
uint32_t XorShiftNext(uint32_t& state) {
  uint32_t s = state;
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  state = s;
  return s;
}

void SeedStream(uint32_t& state, int32_t date, int32_t stream, uint32_t seed) {
  uint32_t s = uint32_t(date) * 0x9E3779B1u + uint32_t(stream) * 0x9E37u + 0x9E3779B9u +
               seed * 0x85EBCA77u;
  if (s == 0) s = 0x1F123BB5u;
  state = s;
  for (int i = 0; i < 12; ++i) XorShiftNext(state);
}

void SeedForDate(uint32_t& state, int32_t date, int32_t stream) {
  uint32_t seed = BoardSeed;
  if (InLeague(date))
    seed = LeagueSeed;
  else if (InLeagueGap(date))
    seed = LeagueGapSeed;
  SeedStream(state, date, stream, seed);
}

// Returns 0..n-1, and n must not be 0.
uint32_t RandBelow(uint32_t& state, uint32_t n) { return XorShiftNext(state) % n; }

// A roll of 0..99 gives Classic 40%, Debris 22%, Flash 15%, Rush 12% and Canyon 11%.
TBoardKind KindFromRoll(uint32_t roll) {
  if (roll < 40) return bkClassic;
  if (roll < 62) return bkDebris;
  if (roll < 77) return bkFlash;
  if (roll < 89) return bkRush;
  return bkCanyon;
}

TBoardKind BoardKindFor(int32_t date) {
  if (!SpecialFor(date)) return bkClassic;
  uint32_t state;
  SeedForDate(state, date, StreamKind);
  return RollKind(state);
}

// Unlike BoardKindFor, this uses the league's seed and rule whatever period the date falls in.
TBoardKind LeagueBoardKind(int32_t date) {
  if (!LeagueSpecial) return bkClassic;
  uint32_t state;
  SeedStream(state, date, StreamKind, LeagueSeed);
  return RollKind(state);
}

// Tests whether colour g at this cell would finish three in a line to the left, straight down, or
// down either diagonal. The well is filled bottom-up and left to right, so these are the only
// directions with cells already set. Only the low four bits are compared, so FlashBit does not
// hide a colour.
bool WouldMatch(const TField& well, int32_t row, int32_t col, uint8_t g) {
  static const int32_t steps[4][2] = {{0, -1}, {1, 0}, {1, -1}, {1, 1}};
  for (const auto& step : steps) {
    int32_t farRow = row + 2 * step[0], farCol = col + 2 * step[1];
    if (farRow > WellRows - 1 || farCol < 0 || farCol > WellCols - 1) continue;
    uint8_t nearCell = well[(row + step[0]) * WellCols + col + step[1]];
    uint8_t farCell = well[farRow * WellCols + farCol];
    if ((nearCell & 0x0F) == g && (farCell & 0x0F) == g) return true;
  }
  return false;
}

void DealBoard(int32_t date, TDayBoard& board) {
  board.Date = date;
  board.Kind = BoardKindFor(date);
  board.Well.fill(0);
  board.StartLevel = board.Kind == bkRush ? 7 : 1;

  uint32_t state;
  SeedForDate(state, date, StreamWell);
  int32_t heights[WellCols] = {};
  switch (board.Kind) {
    case bkDebris:
      // Debris gives each column a height of 3..6.
      for (int32_t& h : heights) h = int32_t(RandBelow(state, 4)) + 3;
      break;
    case bkFlash: {
      // Flash gives one height of 5..8 to every column.
      int32_t h = int32_t(RandBelow(state, 4)) + 5;
      for (int32_t& each : heights) each = h;
      break;
    }
    case bkCanyon:
      // The draw order is part of the deal: outer walls first, then the inner steps.
      heights[0] = int32_t(RandBelow(state, 4)) + 6;
      heights[5] = int32_t(RandBelow(state, 4)) + 6;
      // Columns 1 and 4 get 3..5, while columns 2 and 3 stay at 0 to leave the gap.
      heights[1] = int32_t(RandBelow(state, 3)) + 3;
      heights[4] = int32_t(RandBelow(state, 3)) + 3;
      break;
    case bkClassic:
    case bkRush:
      break;
  }
  for (int32_t row = WellRows - 1; row >= 0; --row) {
    for (int32_t col = 0; col < WellCols; ++col) {
      // WellRows - row is 1 for the bottom row, so a column of height 3 fills its bottom three
      // rows.
      if (WellRows - row > heights[col]) continue;
      // On a match the colour steps cyclically to the next one, so 6 goes to 1.
      uint8_t g = uint8_t(RandBelow(state, 6) + 1);
      // At most four colours can be shut out, so six steps always find a free one.
      for (int step = 0; step < 6 && WouldMatch(board.Well, row, col, g); ++step)
        g = uint8_t(g % 6 + 1);
      Cell(board.Well, row, col) = g;
    }
  }
  if (board.Kind == bkFlash)
    Cell(board.Well, WellRows - 1, int32_t(RandBelow(state, 6))) |= FlashBit;

  SeedForDate(state, date, StreamPieces);
  board.PieceCount = PiecesFor(date);
  for (int32_t i = 0; i < board.PieceCount; ++i)
    for (uint8_t& gem : board.Pieces[i]) gem = uint8_t(RandBelow(state, 6) + 1);

  SeedForDate(state, date, StreamJewels);
  // The first jewel lands at piece 12..21 and each later one 20..30 pieces on. For example, draws
  // of 0 and then 5 place jewels at pieces 12 and 37.
  for (int32_t i = int32_t(RandBelow(state, 10)) + 12; i < board.PieceCount;
       i += int32_t(RandBelow(state, 11)) + 20)
    board.Pieces[i].fill(MagicJewel);
}

}  // namespace vexil
