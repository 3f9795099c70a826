#include "play/rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/dates.h"
#include "play_fixture.h"

namespace vexil {
namespace {

using RulesState = TPlayStateTest;

TEST_F(RulesState, NothingIsBankedWithoutAGameInProgress) {
  SaveQuitIfPending();
  EXPECT_FALSE(FileExists(HomeDir + "vexil.dat"));
}

TEST_F(RulesState, ScoreRecordKeepsItsFieldsInRange) {
  ASSERT_TRUE(StartGameOn(MakeBoard({}, {"123"}), 20261214));
  const struct {
    int32_t gems, biggest, chain;
    int64_t secondsAgo;
    bool emptied, flash;
    uint16_t gemsOut;
    uint8_t biggestOut, chainOut;
    uint16_t secondsOut;
    uint8_t flagsOut;
  } cases[] = {
      {65535, 255, 255, 65535999, false, false, 65535, 255, 255, 65535, 0},
      {70000, 300, 300, 70000000, true, false, 65535, 255, 255, 65535, 1},
      {12, 4, 2, -5000, false, true, 12, 4, 2, 0, 3},  // flag bits are only ever set
      {0, 0, 0, 1999, false, false, 0, 0, 0, 1, 3},
  };
  for (const auto& c : cases) {
    GemsCleared = c.gems;
    BiggestClear = c.biggest;
    BestChain = c.chain;
    GameStart = NowMs() - c.secondsAgo;
    WellEmptied = c.emptied;
    FlashCleared = c.flash;
    Score = 123456;
    ColumnsDropped = 17;
    Level = 15;
    FillScoreRecord(2);
    EXPECT_EQ(GameRec.Outcome, 2);
    EXPECT_EQ(GameRec.Score(), 123456);
    EXPECT_EQ(GameRec.GemsCleared(), c.gemsOut);
    EXPECT_EQ(GameRec.BiggestClear, c.biggestOut);
    EXPECT_EQ(GameRec.BestChain, c.chainOut);
    EXPECT_EQ(GameRec.Seconds(), c.secondsOut);
    EXPECT_EQ(GameRec.Flags, c.flagsOut);
    EXPECT_EQ(GameRec.ColumnsDropped(), 17);
    EXPECT_EQ(GameRec.Level, 15);
    EXPECT_EQ(GameRec.Name(), "Tess Tester");
  }
}

TEST_F(RulesState, LevelFollowsTheGemsClearedFromTheStartLevel) {
  const struct {
    int32_t start, gems, level;
  } cases[] = {{1, 0, 1},   {1, 29, 1},  {1, 30, 2},   {1, 419, 14}, {1, 420, 15},
               {1, 9999, 15}, {7, 239, 14}, {7, 240, 15}, {7, 300, 15}};
  for (const auto& c : cases) {
    Board.StartLevel = c.start;
    GemsCleared = c.gems;
    UpdateLevel();
    EXPECT_EQ(Level, c.level) << c.start << " " << c.gems;
  }
}

TEST_F(RulesState, MovesAndCyclesOfTheFallingColumn) {
  ASSERT_TRUE(StartGameOn(MakeBoard({"1....2"}, {"123", "777"}), 20261214));
  NextPiece();
  CyclePiece(true);
  EXPECT_EQ(Piece, (TPiece{3, 1, 2}));
  CyclePiece(false);
  CyclePiece(false);
  EXPECT_EQ(Piece, (TPiece{2, 3, 1}));
  for (int32_t i = 0; i < 5; ++i) MovePiece(-1);
  EXPECT_EQ(PieceCol, 0);  // the walls stop it
  for (int32_t i = 0; i < 9; ++i) MovePiece(1);
  EXPECT_EQ(PieceCol, 5);
  // On the floor beside the gem of column 5, the gem is in the way.
  PieceCol = 4;
  PieceRow = 15;
  MovePiece(1);
  EXPECT_EQ(PieceCol, 4);
  // A Magic Jewel does not cycle.
  Piece = {7, 7, 7};
  PieceIsJewel = true;
  CyclePiece(true);
  EXPECT_EQ(Piece, (TPiece{7, 7, 7}));
}

// The marked cells as rows of text, "x" for a marked cell.
std::vector<std::string> MarkText(const TMark& mark, int32_t from) {
  std::vector<std::string> rows;
  for (int32_t r = from; r < WellRows; ++r) {
    std::string row;
    for (int32_t c = 0; c < WellCols; ++c) row += mark[size_t(r * WellCols + c)] ? 'x' : '.';
    rows.push_back(row);
  }
  return rows;
}

TEST_F(RulesState, FindMatchesMarksEveryLineOfThreeOrMore) {
  const struct {
    const char* name;
    std::vector<std::string> well;  // the bottom rows
    std::vector<std::string> marked;
    int32_t count;
  } cases[] = {
      {"down to the right", {"1.....", "21....", "321..."}, {"x.....", ".x....", "..x..."}, 3},
      {"down to the left", {".....4", "....4.", "...45."}, {".....x", "....x.", "...x.."}, 3},
      {"two only, in every direction", {"11.2..", "1.2...", "..3.33"}, {"......", "......", "......"}, 0},
      {"a run of 4 across", {"222256"}, {"xxxx.."}, 4},
      {"a run of 5 down", {"3.....", "3.....", "3.....", "3.....", "3....."},
       {"x.....", "x.....", "x.....", "x.....", "x....."}, 5},
      {"a full row", {"666666"}, {"xxxxxx"}, 6},
      {"lines crossing share a cell, counted once", {"..5...", "..5...", "55555."},
       {"..x...", "..x...", "xxxxx."}, 7},
      {"both diagonals and a row through one cell", {"1...1.", ".1.1..", "..1...", ".1.1..", "1111.."},
       {"x...x.", ".x.x..", "..x...", ".x.x..", "xxxx.."}, 11},
      {"the Flash gem matches as its colour", {"2.....", "b.....", "2....."},
       {"x.....", "x.....", "x....."}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Well = MakeWell(c.well);
    TMark mark;
    mark.fill(9);
    EXPECT_EQ(FindMatches(mark), c.count);
    EXPECT_EQ(MarkText(mark, WellRows - int32_t(c.marked.size())), c.marked);
    int32_t elsewhere = 0;
    for (int32_t i = 0; i < (WellRows - int32_t(c.marked.size())) * WellCols; ++i)
      elsewhere += mark[size_t(i)];
    EXPECT_EQ(elsewhere, 0);
  }
}

// Every window of three equal colours along a line, marked: what FindMatches must give.
int32_t BruteForceMatches(const TField& well, TMark& mark) {
  mark.fill(0);
  const int32_t dirs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
  for (int32_t r = 0; r < WellRows; ++r)
    for (int32_t c = 0; c < WellCols; ++c)
      for (const auto& d : dirs) {
        const int32_t r2 = r + 2 * d[0], c2 = c + 2 * d[1];
        if (r2 >= WellRows || c2 < 0 || c2 >= WellCols) continue;
        const int32_t colour = well[size_t(r * WellCols + c)] & 15;
        if (colour == 0) continue;
        bool same = true;
        for (int32_t k = 1; k <= 2; ++k)
          same = same && (well[size_t((r + k * d[0]) * WellCols + c + k * d[1])] & 15) == colour;
        if (!same) continue;
        for (int32_t k = 0; k <= 2; ++k) mark[size_t((r + k * d[0]) * WellCols + c + k * d[1])] = 1;
      }
  int32_t count = 0;
  for (uint8_t m : mark) count += m;
  return count;
}

TEST_F(RulesState, FindMatchesAgreesWithABruteForceCountOverRandomWells) {
  std::mt19937 rng(20261214);
  int32_t withLines = 0;
  for (int32_t n = 0; n < 3000; ++n) {
    // Few colours and many gems make long and crossing lines common.
    const int32_t colours = 2 + n % 5;
    const int32_t fill = 40 + n % 61;
    for (uint8_t& cell : Well) {
      cell = int32_t(rng() % 100) < fill ? uint8_t(1 + rng() % uint32_t(colours)) : 0;
      if (cell != 0 && rng() % 50 == 0) cell |= FlashBit;
    }
    TMark expected, mark;
    const int32_t count = BruteForceMatches(Well, expected);
    ASSERT_EQ(FindMatches(mark), count) << n;
    ASSERT_EQ(mark, expected) << n;
    withLines += count > 0;
  }
  EXPECT_GT(withLines, 1000);
}

TEST_F(RulesState, SettlingCompactsEachColumnOntoTheFloorInOrder) {
  Well = MakeWell({"1.....", ".....2", "2.3...", "..a...", "3....6", "......", "4.5..."});
  SettleGems();
  std::vector<std::string> rows(12, "......");
  for (const char* row : {"1.....", "2.3...", "3.a..2", "4.5..6"}) rows.push_back(row);
  EXPECT_EQ(WellRowsText(), rows);
}

// Folds bytes into an FNV-1a digest.
void Fold(uint64_t& digest, const void* data, size_t size) {
  for (size_t i = 0; i < size; ++i)
    digest = (digest ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
}

void FoldCounters(uint64_t& digest) {
  const int32_t end[] = {EndState, Score, GemsCleared, BiggestClear, BestChain, Level,
                         ColumnsDropped, WellEmptied, FlashCleared};
  for (int32_t v : end) {
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Fold(digest, le, 4);
  }
  Fold(digest, Well.data(), Well.size());
}

// The first two boards of each kind from the first of December.
std::vector<int32_t> BoardsOfEachKind() {
  std::vector<int32_t> dates;
  int32_t kinds[5] = {};
  for (int32_t date = 20261201; dates.size() < 10; date = AddDays(date, 1))
    if (kinds[BoardKindFor(date)]++ < 2) dates.push_back(date);
  return dates;
}

// The rules give the same results on every build, the 32-bit Windows one included: dealt boards
// of every kind, each column cycled, moved over the lowest column (now and then a random one),
// now and then soft-dropped a little, and dropped; the record on disk after every column and each
// game's end folded into one FNV-1a digest.
TEST_F(RulesState, SameDropsOnEveryBuild) {
  BoardSeed = 4242;
  PiecesPerDay = 30;
  uint32_t rng = 0x5EED2026u;
  auto next = [&rng](uint32_t n) { return XorShiftNext(rng) % n; };
  uint64_t digest = 14695981039346656037ull;
  int32_t chains = 0, jewels = 0;
  for (int32_t date : BoardsOfEachKind()) {
    SCOPED_TRACE(date);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    TDayBoard board;
    DealBoard(date, board);
    ASSERT_TRUE(StartGameOn(board, 20261214));
    NextPiece();
    while (EndState == 0) {
      jewels += PieceIsJewel;
      for (uint32_t i = next(3); i > 0; --i) CyclePiece(next(2) == 0);
      int32_t target = int32_t(next(6)), lowest = WellRows + 1;
      for (int32_t col = 0; col < WellCols && next(5) != 0; ++col) {
        int32_t height = 0;
        for (int32_t row = 0; row < WellRows; ++row) height += WellCell(row, col) != 0;
        if (height < lowest) {
          lowest = height;
          target = col;
        }
      }
      while (PieceCol != target && PieceFits(PieceCol + (target > PieceCol ? 1 : -1), PieceRow))
        MovePiece(target > PieceCol ? 1 : -1);
      for (uint32_t i = next(4); i > 0 && EndState == 0 && PieceActive; --i) SoftDrop();
      if (EndState == 0 && PieceActive) HardDrop();
      const TPlayRec rec = FileRecOf(GameRecIndex);
      Fold(digest, &rec, sizeof rec);
    }
    FoldCounters(digest);
    chains += BestChain >= 2;
  }
  EXPECT_GT(chains, 0);
  EXPECT_GT(jewels, 0);
  EXPECT_EQ(digest, 0xA275C2B56B765697ull) << std::hex << digest;
}

#ifdef VEXIL_GAMES_OVER_SOCKETS

class Rules : public TPlayTest {
protected:
  // Plays a dealt board of every kind (PiecesPerDay columns each) with the simple automatic
  // player; `start` runs once a game is set up, before its first column, `end` after the game.
  template <typename Start, typename End>
  void PlayDealtBoards(uint32_t seed, int32_t piecesPerDay, Start start, End end) {
    TAutoPlayer player(seed);
    const auto deliver = game.OnMoved;
    game.OnMoved = [&] {
      deliver();
      player.Plan(Now() - playStart, script, scriptNext);
    };
    // The Windows builds' copy of the output on the local console is the door kit's business,
    // and under wine these games would spend minutes on it.
    RawDisplay = true;
    PiecesPerDay = piecesPerDay;
    for (int32_t date : BoardsOfEachKind()) {
      SCOPED_TRACE(date);
      ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
      TDayBoard board;
      DealBoard(date, board);
      player.Reset();
      StartGame(board);
      start(board);
      Play({});
      end();
    }
    game.OnMoved = deliver;
    RawDisplay = false;
  }
};

// The counters of one record in vexil.dat; result, name and dates come from the game.
struct TRecCounters {
  int32_t score;
  uint16_t gems, columns;
  uint8_t biggest, chain, level, flags;
  uint16_t seconds;
};

struct TGameCase {
  const char* name;
  std::vector<std::string> well;
  std::vector<std::string> pieces;
  int32_t startLevel;
  TKeyScript keys;
  int32_t endState;
  TRecCounters end;                     // the game's counters at its end
  std::vector<TRecCounters> afterEach;  // the record on disk after each placed column
  std::string title, line;              // the message lines at the end ("" when none shows)
  uint8_t titleAttr;
};

const TGameCase GameCases[] = {
    {"vertical three clears itself in an empty well, without the emptied bonus",
     {}, {"111"}, 1, {{0, keys::Drop}},
     1, {24 + 90, 3, 1, 3, 1, 1, 0, 0}, {{114, 3, 1, 3, 1, 1, 0, 0}},
     "3 GEMS", "+90", 11},
    {"a drop that empties a well that held gems earns 2,000",
     {"..1...", "..1..."}, {"111"}, 1, {{0, keys::Drop}},
     1, {20 + 150 + 2000, 5, 1, 5, 1, 1, 1, 0}, {{2170, 5, 1, 5, 1, 1, 1, 0}},
     "WELL EMPTIED!", "+150  +2,000", 14},
    {"clearing the Flash gem as well earns 3,000 only",
     {"..1...", "..a..."}, {"111"}, 1, {{0, keys::Drop}},
     1, {20 + 150 + 3000, 5, 1, 5, 1, 1, 2, 0}, {{3170, 5, 1, 5, 1, 1, 2, 0}},
     "FLASH GEM!", "+150  +3,000 bonus", 14},
    {"a Magic Jewel on the floor takes nothing and still counts",
     {}, {"777"}, 1, {{0, keys::Drop}},
     1, {24, 0, 1, 0, 0, 1, 0, 0}, {{24, 0, 1, 0, 0, 1, 0, 0}},
     "MAGIC JEWEL", "Nothing to take.", 8},
    {"a Magic Jewel on colour 4 takes every 4 at step 1, then a line clears at step 2",
     {"....5.", "1.4545"}, {"777"}, 1, {{0, keys::Drop}},
     1, {22 + 60 + 180, 5, 1, 5, 2, 1, 0, 0}, {{262, 5, 1, 5, 2, 1, 0, 0}},
     "MAGIC JEWEL!", "+240", 14},
    {"a Magic Jewel on colour 4 takes the Flash gem of colour 4 too",
     {"....5.", "1.45d5"}, {"777"}, 1, {{0, keys::Drop}},
     1, {22 + 240 + 3000, 5, 1, 5, 2, 1, 2, 0}, {{3262, 5, 1, 5, 2, 1, 2, 0}},
     "FLASH GEM!", "+240  +3,000 bonus", 14},
    {"3 gems at step 1 and 4 at step 2 give 90 and 240 at level 1",
     {"32....", "11.225"}, {"621"}, 1, {{0, keys::Drop}},
     1, {24 + 90 + 240, 7, 1, 7, 2, 1, 0, 0}, {{354, 7, 1, 7, 2, 1, 0, 0}},
     "CHAIN x2!", "+330", 14},
    {"the same passes give 630 and 1,680 at level 7",
     {"32....", "11.225"}, {"621"}, 7, {{0, keys::Drop}},
     1, {24 + 630 + 1680, 7, 1, 7, 2, 7, 0, 0}, {{2334, 7, 1, 7, 2, 7, 0, 0}},
     "CHAIN x2!", "+2,310", 14},
    {"a chain of five passes",
     {"....4.", "....4.", "...31.", "...11.", "...44.", "...32.", "...332", "...244", "4.3324",
      "341213"},
     {"223"}, 1, {{0, keys::Drop}},
     1, {20 + 90 + 300 + 270 + 360 + 450, 17, 1, 17, 5, 1, 0, 1},
     {{1490, 17, 1, 17, 5, 1, 0, 1}}, "CHAIN x5!", "+1,470", 14},
    {"the well-emptied bonus is earned again by a later drop",
     {"..1...", "..1..."}, {"111", "522", "255"}, 1,
     {{0, keys::Drop}, {400, keys::Drop}, {500, keys::Drop}},
     1, {2170 + 24 + 18 + 90 + 180 + 2000, 11, 3, 6, 2, 1, 1, 1},
     {{2170, 5, 1, 5, 1, 1, 1, 0}, {2194, 5, 2, 5, 1, 1, 1, 0}, {4482, 11, 3, 6, 2, 1, 1, 1}},
     "WELL EMPTIED!", "+270  +2,000", 14},
    {"soft drops score a point a row and lock at once where the column rests",
     {}, {"123"}, 1,
     {{0, keys::Down}, {10, keys::Down}, {20, keys::Down}, {30, keys::Down}, {40, keys::Down},
      {50, keys::Down}, {60, keys::Down}, {70, keys::Down}, {80, keys::Down}, {90, keys::Down},
      {100, keys::Down}, {110, keys::Down}, {120, keys::Down}},
     1, {12, 0, 1, 0, 0, 1, 0, 0}, {{12, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
    {"a gem in row 3 of the spawn column ends the game at the next spawn",
     {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...",
      "..2...", "..1...", "..2...", "..1..."},
     {"345"}, 1, {},
     2, {0, 0, 0, 0, 0, 1, 0, 0}, {}, "", "", 0},
    {"a column left in the spawn zone fills the well, even the last of the day",
     {"..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...", "..2...", "..1...",
      "..2...", "..1...", "..2..."},
     {"345"}, 1, {},
     2, {0, 0, 1, 0, 0, 1, 0, 0}, {{0, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
    // ESC asks once it has stood alone for 150 ms, and the yes comes once the question shows.
    {"quit refused, then confirmed through ESC",
     {}, {"123", "456"}, 1,
     {{0, "q"}, {100, "n"}, {200, keys::Drop}, {300, "\x1b"}, {500, "y"}},
     3, {24, 0, 1, 0, 0, 1, 0, 0}, {{24, 0, 1, 0, 0, 1, 0, 0}}, "", "", 0},
};

TEST_F(Rules, ScriptedGames) {
  for (const TGameCase& c : GameCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    NewTerminal();
    MessageShown = false;
    PlayBoard(MakeBoard(c.well, c.pieces, c.startLevel), c.keys);
    EXPECT_EQ(EndState, c.endState);
    EXPECT_EQ(Score, c.end.score);
    EXPECT_EQ(GemsCleared, c.end.gems);
    EXPECT_EQ(ColumnsDropped, c.end.columns);
    EXPECT_EQ(BiggestClear, c.end.biggest);
    EXPECT_EQ(BestChain, c.end.chain);
    EXPECT_EQ(Level, c.end.level);
    EXPECT_EQ(WellEmptied, (c.end.flags & 1) != 0);
    EXPECT_EQ(FlashCleared, (c.end.flags & 2) != 0);
    ASSERT_EQ(columnRecs.size(), c.afterEach.size());
    for (size_t i = 0; i < columnRecs.size(); ++i) {
      const TRecCounters& e = c.afterEach[i];
      EXPECT_EQ(columnRecs[i], ExpectedRec(0, e.score, e.gems, e.columns, e.biggest, e.chain,
                                           e.level, e.flags, e.seconds))
          << "after column " << i + 1;
    }
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(14, 56, 78), PadRight(c.title, 23));
    EXPECT_EQ(screen.Cells(15, 56, 78), PadRight(c.line, 23));
    if (!c.title.empty()) {
      EXPECT_EQ(screen.AttrAt(56, 14), c.titleAttr);
    }
  }
}

// Columns 1 to 3 stand to row 7, so a column resting on them can move between them and stay
// resting; column 0 is empty to the floor.
const std::vector<std::string> Shelf = {".121..", ".343..", ".121..", ".343..", ".121..",
                                        ".343..", ".121..", ".343..", ".121.."};

// Alternate moves left and right every 100 ms from `from`.
TKeyScript Wiggle(int64_t from, int32_t moves) {
  TKeyScript keys;
  for (int32_t i = 0; i < moves; ++i) keys.push_back({from + 100 * i, i % 2 == 0 ? keys::Left : keys::Right});
  return keys;
}

// Left alone, a game sleeps until something is due rather than every 8 ms: columns falling at
// level 1 (a row every 800 ms), with the door's once-a-second checks and a message to clear.
TEST_F(Rules, AGameWithNoKeysWakesOnlyWhenSomethingIsDue) {
  const int64_t waits = game.Waits;
  PlayBoard(MakeBoard({}, {"123", "456", "123", "456"}), {});
  const int64_t played = Now() - playStart;
  EXPECT_EQ(EndState, 1);
  EXPECT_GT(played, 20000);
  EXPECT_LE((game.Waits - waits) * 1000 / played, 5) << game.Waits - waits << " waits in " << played << " ms";
}

TEST_F(Rules, LockDelayRestartsAtMost12TimesAndAFreshLandingStartsAgain) {
  TKeyScript slideOff = Wiggle(500, 12);
  slideOff.push_back({1700, keys::Left});  // the 13th move: still moves, no restart
  slideOff.push_back({1800, keys::Left});  // off the shelf: falls to the floor
  const struct {
    const char* name;
    TKeyScript keys;
    int64_t lockFrom, lockTo;  // the lock comes within the tick after the 500 ms
    int32_t col, bottom;
  } cases[] = {
      // At level 15 it falls at the ticks at 120, 240 and 360 ms and rests from the one at 368.
      {"resting without moves", {}, 868, 876, 2, 6},
      {"13 moves while resting, the 12th at 1600 ms", Wiggle(500, 13), 2100, 2108, 1, 6},
      // Off the shelf at 1800 ms, on the floor at 2760 and resting from 2768.
      {"a new landing after the 12 restarts", slideOff, 3268, 3276, 0, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    PlayBoard(MakeBoard(Shelf, {"565"}, 15), c.keys);
    EXPECT_EQ(EndState, 1);
    ASSERT_EQ(lockTimes.size(), 1u);
    EXPECT_GE(lockTimes[0], c.lockFrom);
    EXPECT_LE(lockTimes[0], c.lockTo);
    EXPECT_EQ(WellCell(c.bottom - 2, c.col), 5);
    EXPECT_EQ(WellCell(c.bottom - 1, c.col), 6);
    EXPECT_EQ(WellCell(c.bottom, c.col), 5);
  }
}

TEST_F(Rules, AKeyEndsTheTicksWaitAndTwelveKeysAreTakenATick) {
  // Drops at 403, 411 and 413 ms take effect at those moments, not at the next whole tick.
  PlayBoard(MakeBoard({}, {"123", "456", "123"}),
            {{403, keys::Drop}, {411, keys::Drop}, {413, keys::Drop}});
  EXPECT_EQ(lockTimes, (std::vector<int64_t>{403, 411, 413}));

  // A column resting in the spawn place is due to lock at 500 ms, when 13 "cycle back" keys
  // come: the tick takes 12 (three full turns), locks, and the 13th is left for later.
  ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat"));
  std::vector<std::string> tower(12, "..1...");
  for (size_t i = 1; i < tower.size(); i += 2) tower[i] = "..2...";
  PlayBoard(MakeBoard(tower, {"345"}), {{500, std::string(13, 'z')}});
  EXPECT_EQ(EndState, 2);
  ASSERT_EQ(lockTimes.size(), 1u);
  EXPECT_EQ(lockTimes[0], 500);
  EXPECT_EQ(WellRowsText(1)[0].substr(2, 1) + WellRowsText(1)[1].substr(2, 1) +
                WellRowsText(1)[2].substr(2, 1),
            "345");
}

TEST_F(Rules, PauseAndQuitWaitForTheirKeysAndStopTheClocks) {
  const struct {
    const char* name;
    bool quit;
    TKeyScript keys;
    bool messageShown;
    bool confirmed;
    int64_t spent;
    const char* title;
    const char* line;
  } cases[] = {
      {"pause key", false, {{60000, "p"}}, true, false, 60000, "P A U S E D", "P to resume"},
      {"Enter resumes; other keys and an unbound ESC do not", false,
       {{1000, "x"}, {1500, "\x1b"}, {1800, "q"}, {2000, "\r"}}, false, false, 2000,
       "P A U S E D", "P to resume"},
      {"no", true, {{500, "n"}}, true, false, 500, "QUIT BOARD?", "Score stands.  Y/N"},
      {"other keys, then yes", true, {{100, "x"}, {700, "y"}}, true, true, 700, "QUIT BOARD?",
       "Score stands.  Y/N"},
      {"upper-case yes", true, {{50, "Y"}}, false, true, 50, "QUIT BOARD?",
       "Score stands.  Y/N"},
      {"ESC, once it stands alone for 150 ms", true, {{200, "\x1b"}}, true, false, 351,
       "QUIT BOARD?", "Score stands.  Y/N"},
      // A yes ends the game for good: only a key pressed once the question shows gives it.
      {"a yes typed before the question showed is thrown away", true, {{0, "y"}, {500, "n"}},
       true, false, 500, "QUIT BOARD?", "Score stands.  Y/N"},
      {"so is an ESC, once its time is out", true, {{0, "\x1b"}, {400, "y"}}, true, true, 400,
       "QUIT BOARD?", "Score stands.  Y/N"},
  };
  game.LookMs = 1000;  // a minute in a pause, and nothing to watch in it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    NewTerminal();
    StartGame(MakeBoard({}, {"123", "456"}));
    NextPiece();
    const int64_t now = Now();
    LastFall = now - 100;
    LockStart = now - 50;
    GameStart = now - 5000;
    MessageShown = c.messageShown;
    MessageUntil = now + 1000;
    SetScript(c.keys);
    EXPECT_EQ(PauseOrQuit(c.quit), c.confirmed);
    EXPECT_EQ(Now() - now, c.spent);
    EXPECT_EQ(LastFall, now - 100 + c.spent);
    EXPECT_EQ(LockStart, now - 50 + c.spent);
    EXPECT_EQ(GameStart, now - 5000 + c.spent);
    EXPECT_EQ(MessageUntil, now + 1000 + (c.messageShown ? c.spent : 0));
    const TScreenGrid screen = Screen();
    EXPECT_EQ(screen.Cells(11, 32, 49), CenterText(c.title, 18));
    EXPECT_EQ(screen.Cells(12, 32, 49), CenterText(c.line, 18));
    // The NEXT box shows again once the box is answered.
    EXPECT_EQ(screen.Cells(4, 60, 62), "\xDE\xE9\xDD");
  }
}

TEST_F(Rules, APauseNamesTheCallersOwnPauseKey) {
  SetActionKeys(KeyMap, 7, 0, 0, 'K', 0);
  StartGame(MakeBoard({}, {"123"}));
  NextPiece();
  SetScript({{100, "p"}, {200, "k"}});
  PauseOrQuit(false);
  EXPECT_EQ(Now() - playStart, 200);
  EXPECT_EQ(Screen().Cells(12, 32, 49), CenterText("K to resume", 18));
}

TEST_F(Rules, AMinutesPauseInAGameMovesGravityAndTheMessageButNotTheSecondsPlayed) {
  game.LookMs = 1000;  // a minute in a pause, and nothing to watch in it
  PlayBoard(MakeBoard({}, {"111", "234"}),
            {{0, keys::Drop}, {1000, "p"}, {61000, "p"}, {61500, "q"}, {61600, "y"}});
  EXPECT_EQ(EndState, 3);
  // The second column came at 310 ms and, the minute aside, has had time for one row.
  EXPECT_EQ(PieceRow, 4);
  EXPECT_TRUE(MessageShown);
  EXPECT_EQ(Screen().Cells(14, 56, 61), "3 GEMS");
  SaveGameProgress(3);
  EXPECT_EQ(FileRec(), ExpectedRec(3, 114, 3, 1, 3, 1, 1, 0, 1));
}

TEST_F(Rules, AVisitEndingMidGameBanksItAsQuit) {
  OnCarrierLost = [] {
    SaveQuitIfPending();
    Halt(0);
  };
  StartGame(MakeBoard({}, {"111", "234", "345"}));
  EXPECT_EQ(EndCode([&] { Play({{0, keys::Drop}, {400, keys::Drop}, {2500, ""}}); }), 0);
  EXPECT_FALSE(GamePending);
  EXPECT_EQ(FileRec(), ExpectedRec(3, 138, 3, 2, 3, 1, 1, 0, 3));

  // Banked once: a later call writes nothing.
  Score = 99999;
  SaveQuitIfPending();
  EXPECT_EQ(FileRec().Score(), 138);
}

// However the visit ends while the pause box or the quit question shows, the time it stood
// there is not play: the seconds banked stop where it opened.
TEST_F(Rules, AVisitEndingInAPauseBanksOnlyTheTimePlayed) {
  enum TCause { Carrier, Idle, Time };
  const struct {
    const char* name;
    TCause cause;
    TKeyScript keys;
    uint16_t seconds;
  } cases[] = {
      {"idle limit in the pause", Idle, {{0, keys::Drop}, {1500, "p"}}, 1},
      {"idle limit at the quit question", Idle, {{0, keys::Drop}, {2500, "q"}}, 2},
      {"time expired in the pause", Time, {{0, keys::Drop}, {3200, "p"}}, 3},
      // Last: the caller's line is gone after it.
      {"carrier lost in the pause", Carrier, {{0, keys::Drop}, {1000, "p"}, {61000, ""}}, 1},
  };
  const auto bankAndEnd = [] {
    SaveQuitIfPending();
    Halt(0);
  };
  game.LookMs = 1000;  // minutes in a pause, and nothing to watch in them
  OnCarrierLost = bankAndEnd;
  OnIdleTimeout = bankAndEnd;
  OnTimeExpired = bankAndEnd;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileAt(HomeDir + "vexil.dat") || !FileExists(HomeDir + "vexil.dat"));
    Session.DoIdleCheck = c.cause == Idle;
    Session.MaxIdle = 300;
    Session.TimeOn = Session.LastTick = LastKey.KeyTime = NowDateTime();
    DropInfo.MaxSeconds = c.cause == Time ? 600 : 36000;
    StartGame(MakeBoard({}, {"111", "234", "345"}));
    EXPECT_EQ(EndCode([&] { Play(c.keys); }), 0);
    EXPECT_FALSE(GamePending);
    EXPECT_GE(Now() - playStart, 60000) << "the visit ended well into the pause";
    EXPECT_EQ(FileRec(), ExpectedRec(3, 114, 3, 1, 3, 1, 1, 0, c.seconds));
  }
}

TEST_F(Rules, PointsOfADropCountAtTheLevelBeforeIt) {
  StartGame(MakeBoard({"32....", "11.225"}, {"621"}));
  GemsCleared = 28;  // the first pass reaches 31 gems, level 2
  Play({{0, keys::Drop}});
  EXPECT_EQ(Score, 24 + 90 + 240);
  EXPECT_EQ(GemsCleared, 35);
  EXPECT_EQ(Level, 2);
}

// The same games end the same on every build: dealt boards of every kind played by the simple
// automatic player; every record after every column, each game's end and final well folded into
// one FNV-1a digest.
TEST_F(Rules, SameGamesOnEveryBuild) {
  uint64_t digest = 14695981039346656037ull;
  int32_t chains = 0, jewels = 0, finished = 0, emptied = 0, flash = 0;
  BoardSeed = 4242;
  PlayDealtBoards(
      0x2026C0DEu, 30,
      [&](const TDayBoard& board) {
        for (int32_t i = 0; i < board.PieceCount; ++i)
          jewels += board.Pieces[size_t(i)][0] == MagicJewel;
      },
      [&] {
        for (const TPlayRec& rec : columnRecs) Fold(digest, &rec, sizeof rec);
        FoldCounters(digest);
        chains += BestChain >= 2;
        finished += EndState == 1;
        emptied += WellEmptied;
        flash += FlashCleared;
      });
  // The games reach what the digest is meant to cover.
  EXPECT_GT(jewels, 0);
  EXPECT_GT(chains, 0);
  EXPECT_GT(finished, 0);
  EXPECT_EQ(digest, 0x6ABE683A7479219Bull)
      << std::hex << digest << std::dec << " chains " << chains << " finished " << finished
      << " emptied " << emptied << " flash " << flash;
}

// What the caller's terminal shows after every piece of output is the same whether it is fed the
// screen layer's own bytes or what the layer sends for them: scripted games on dealt boards of
// every kind, drawn from the play screen on.
TEST_F(Rules, TheSentBytesShowWhatTheLayersOwnWouldShow) {
  TScreenGrid own, encoded;
  int32_t pieces = 0, differing = 0;
  std::string first;
  int64_t ownBytes = 0, sentBytes = 0;
  OnEncoded = [&](const std::string& piece, const std::string& bytes) {
    own.Feed(piece);
    encoded.Feed(bytes);
    ownBytes += int64_t(piece.size());
    sentBytes += int64_t(bytes.size());
    ++pieces;
    for (int32_t y = 1; y <= 25; ++y)
      for (int32_t x = 1; x <= 80; ++x)
        if (own.Cells(y, x, x) != encoded.Cells(y, x, x) ||
            own.AttrAt(x, y) != encoded.AttrAt(x, y)) {
          if (differing++ == 0)
            first = "piece " + std::to_string(pieces) + ", column " + std::to_string(x) +
                    ", row " + std::to_string(y);
        }
  };
  BoardSeed = 777;
  PlayDealtBoards(
      0x5C4EE4u, 20,
      [](const TDayBoard&) {
        DrawPlayScreen();
        DrawGameStats();
      },
      [] {});
  OnEncoded = nullptr;
  EXPECT_GT(pieces, 1000);
  EXPECT_EQ(differing, 0) << "first at " << first;
  EXPECT_LT(sentBytes, ownBytes);
}

#endif  // VEXIL_GAMES_OVER_SOCKETS

}  // namespace
}  // namespace vexil
