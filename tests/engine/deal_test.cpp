#include "engine/deal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/start.h"

namespace vexil {
namespace {

// Every test starts from the initial configuration, nothing of a league stored, and sets only
// what it is about.
class DealTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartEngine();
    UseOwn(1, 60, true);
  }
  void TearDown() override { StartEngine(); }

  static void UseOwn(uint32_t seed, int32_t pieces, bool special) {
    BoardSeed = seed;
    PiecesPerDay = pieces;
    SpecialBoards = special;
  }
};

// A board dealt into memory full of junk, so that anything the deal forgets to write shows.
TDayBoard Deal(int32_t date) {
  TDayBoard board;
  std::memset(&board, 0xAB, sizeof board);
  DealBoard(date, board);
  return board;
}

int32_t ColumnHeight(const TDayBoard& b, int32_t col) {
  int32_t h = 0;
  while (h < WellRows && b.Well[(WellRows - 1 - h) * WellCols + col] != 0) ++h;
  return h;
}

std::vector<int32_t> JewelIndices(const TDayBoard& b) {
  std::vector<int32_t> at;
  for (int32_t i = 0; i < b.PieceCount; ++i)
    if (b.Pieces[i][0] == MagicJewel) at.push_back(i);
  return at;
}

// The dealt bytes in a fixed byte order, the same whatever the build's own layout.
std::vector<uint8_t> DealtBytes(const TDayBoard& b) {
  std::vector<uint8_t> out;
  auto put32 = [&](int32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(uint32_t(v) >> shift));
  };
  put32(b.Date);
  put32(b.Kind);
  out.insert(out.end(), b.Well.begin(), b.Well.end());
  put32(b.StartLevel);
  put32(b.PieceCount);
  for (int32_t i = 0; i < b.PieceCount; ++i)
    out.insert(out.end(), b.Pieces[i].begin(), b.Pieces[i].end());
  return out;
}

TEST_F(DealTest, WorkedExampleFlashDay) {
  uint32_t state;
  SeedStream(state, 20260106, 1, 1);
  EXPECT_EQ(state, 0xB9DB7BA3u);
  EXPECT_EQ(XorShiftNext(state), 0x03416E74u);
  EXPECT_EQ(BoardKindFor(20260106), bkFlash);

  TDayBoard b = Deal(20260106);
  EXPECT_EQ(b.Date, 20260106);
  EXPECT_EQ(b.Kind, bkFlash);
  EXPECT_EQ(b.StartLevel, 1);
  EXPECT_EQ(b.PieceCount, 60);
  const uint8_t rows[5][6] = {{5, 3, 5, 4, 3, 4},
                              {2, 6, 3, 6, 1, 4},
                              {3, 3, 5, 6, 3, 1},
                              {4, 4, 5, 1, 1, 2},
                              {5, 2, 6, 6, 5, 4 | FlashBit}};
  for (int32_t r = 0; r < WellRows; ++r)
    for (int32_t c = 0; c < WellCols; ++c)
      EXPECT_EQ(b.Well[r * WellCols + c], r < 11 ? 0 : rows[r - 11][c]) << r << "," << c;
  EXPECT_EQ(b.Pieces[0], (TPiece{1, 4, 3}));
  EXPECT_EQ(b.Pieces[1], (TPiece{5, 6, 1}));
  EXPECT_EQ(b.Pieces[2], (TPiece{2, 6, 2}));
  EXPECT_EQ(JewelIndices(b), (std::vector<int32_t>{15, 35, 55}));
}

TEST_F(DealTest, WorkedExampleCanyonDay) {
  UseOwn(99, 60, true);
  TDayBoard b = Deal(20260210);
  EXPECT_EQ(b.Kind, bkCanyon);
  const int32_t heights[6] = {6, 4, 0, 0, 4, 9};
  int32_t filled = 0;
  for (int32_t c = 0; c < WellCols; ++c) {
    EXPECT_EQ(ColumnHeight(b, c), heights[c]) << c;
    filled += heights[c];
  }
  // Nothing above the walls: the heights account for every gem.
  int32_t gems = 0;
  for (uint8_t cell : b.Well) gems += cell != 0;
  EXPECT_EQ(gems, filled);
}

TEST_F(DealTest, ZeroSeedSumStartsFromFixedState) {
  // The seed that makes the stream sum 0 for date 0, stream 0: seed * 0x85EBCA77 = -0x9E3779B9.
  uint32_t inverse = 0x85EBCA77u;  // Newton's iteration for the inverse modulo 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2u - 0x85EBCA77u * inverse;
  ASSERT_EQ(inverse * 0x85EBCA77u, 1u);
  uint32_t seed = (0u - 0x9E3779B9u) * inverse;

  uint32_t state, expected = 0x1F123BB5u;
  SeedStream(state, 0, 0, seed);
  for (int i = 0; i < 12; ++i) XorShiftNext(expected);
  EXPECT_EQ(state, expected);
  EXPECT_NE(XorShiftNext(state), 0u);
}

TEST_F(DealTest, KindFromRollBoundaries) {
  const struct {
    uint32_t roll;
    TBoardKind kind;
  } cases[] = {{0, bkClassic}, {39, bkClassic}, {40, bkDebris}, {61, bkDebris}, {62, bkFlash},
               {76, bkFlash},  {77, bkRush},    {88, bkRush},   {89, bkCanyon}, {99, bkCanyon}};
  for (const auto& c : cases) EXPECT_EQ(KindFromRoll(c.roll), c.kind) << c.roll;
  EXPECT_STREQ(BoardKindNames[bkCanyon], "Canyon");
  EXPECT_STREQ(BoardKindDescs[bkFlash], "Dig down to the flashing gem for a bonus.");
}

// What the rest of the system relies on in every dealt board, over many dates and seeds.
TEST_F(DealTest, InvariantsOverManyDatesAndSeeds) {
  const uint32_t seeds[] = {0, 1, 99, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x2545F491u};
  std::set<TBoardKind> kindsSeen;
  int32_t jewelless = 0;
  for (uint32_t seed : seeds) {
    UseOwn(seed, 20, true);
    for (int32_t day = YMDToDayNumber(19900101); day <= YMDToDayNumber(29991231); day += 53) {
      int32_t date = DayNumberToYMD(day);
      TDayBoard b = Deal(date);
      SCOPED_TRACE(testing::Message() << "seed " << seed << " date " << date);
      kindsSeen.insert(b.Kind);
      ASSERT_EQ(b.StartLevel, b.Kind == bkRush ? 7 : 1);
      ASSERT_EQ(b.PieceCount, 20);

      int32_t flashCells = 0;
      for (int32_t r = 0; r < WellRows; ++r) {
        for (int32_t c = 0; c < WellCols; ++c) {
          uint8_t cell = b.Well[r * WellCols + c];
          ASSERT_LE(cell & 0x7F, 6);
          if (cell & FlashBit) {
            ++flashCells;
            ASSERT_EQ(r, WellRows - 1);
            ASSERT_NE(cell & 0x0F, 0);
          }
          // No three of one colour in a line, checked over the whole finished well.
          const int32_t dirs[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};
          for (const auto& d : dirs) {
            int32_t r2 = r + 2 * d[0], c2 = c + 2 * d[1];
            if (cell == 0 || r2 >= WellRows || c2 < 0 || c2 >= WellCols) continue;
            uint8_t g = cell & 0x0F;
            ASSERT_FALSE((b.Well[(r + d[0]) * WellCols + c + d[1]] & 0x0F) == g &&
                         (b.Well[r2 * WellCols + c2] & 0x0F) == g)
                << "line from " << r << "," << c;
          }
        }
      }
      ASSERT_EQ(flashCells, b.Kind == bkFlash ? 1 : 0);

      // Each column is a solid stack from the floor, of the height its kind allows.
      int32_t h[6], gems = 0;
      for (int32_t c = 0; c < WellCols; ++c) h[c] = ColumnHeight(b, c), gems += h[c];
      for (uint8_t cell : b.Well) gems -= cell != 0;
      ASSERT_EQ(gems, 0) << "a gem floats above its column";
      for (int32_t c = 0; c < WellCols; ++c) {
        switch (b.Kind) {
          case bkClassic:
          case bkRush: ASSERT_EQ(h[c], 0); break;
          case bkDebris: ASSERT_TRUE(h[c] >= 3 && h[c] <= 6) << h[c]; break;
          case bkFlash: ASSERT_TRUE(h[c] == h[0] && h[c] >= 5 && h[c] <= 8) << h[c]; break;
          case bkCanyon: {
            const int32_t lo[6] = {6, 3, 0, 0, 3, 6}, hi[6] = {9, 5, 0, 0, 5, 9};
            ASSERT_TRUE(h[c] >= lo[c] && h[c] <= hi[c]) << c << ": " << h[c];
            break;
          }
        }
      }

      // Columns are colours 1..6, or all three 7 for a Magic Jewel: the first of them at 12..21,
      // each further one 20..30 after the one before.
      for (int32_t i = 0; i < b.PieceCount; ++i) {
        const TPiece& p = b.Pieces[i];
        bool jewel = p == TPiece{MagicJewel, MagicJewel, MagicJewel};
        for (uint8_t gem : p) ASSERT_TRUE(jewel || (gem >= 1 && gem <= 6)) << i;
      }
      std::vector<int32_t> jewels = JewelIndices(b);
      if (jewels.empty()) ++jewelless;
      for (size_t j = 0; j < jewels.size(); ++j) {
        int32_t gap = j == 0 ? jewels[0] : jewels[j] - jewels[j - 1];
        ASSERT_TRUE(j == 0 ? gap >= 12 && gap <= 21 : gap >= 20 && gap <= 30) << jewels[j];
      }
    }
  }
  EXPECT_EQ(kindsSeen.size(), 5u);
  EXPECT_GT(jewelless, 0) << "with 20 columns the first jewel sometimes falls past the end";
}

// The four streams of a date do not depend on one another: the number of columns and the
// special-boards switch change nothing but what they are about.
TEST_F(DealTest, StreamsAreIndependent) {
  for (int32_t day = YMDToDayNumber(20250101); day < YMDToDayNumber(20270101); day += 7) {
    int32_t date = DayNumberToYMD(day);
    UseOwn(4242, 500, true);
    TDayBoard full = Deal(date);
    for (int32_t pieces : {20, 60, 333}) {
      UseOwn(4242, pieces, true);
      TDayBoard shorter = Deal(date);
      ASSERT_EQ(shorter.Kind, full.Kind) << date;
      ASSERT_EQ(shorter.Well, full.Well) << date;
      ASSERT_EQ(shorter.PieceCount, pieces);
      for (int32_t i = 0; i < pieces; ++i) ASSERT_EQ(shorter.Pieces[i], full.Pieces[i]) << i;
    }
    UseOwn(4242, 500, false);
    TDayBoard plain = Deal(date);
    ASSERT_EQ(plain.Kind, bkClassic);
    ASSERT_EQ(plain.StartLevel, 1);
    ASSERT_EQ(plain.Well, TField{});
    ASSERT_EQ(plain.Pieces, full.Pieces) << date;
  }
}

// Which seed, column count and special-boards switch a date is dealt with.
TEST_F(DealTest, RulesInForceByDate) {
  enum TRules { own, gap, league };
  const struct {
    uint32_t leagueID;
    int32_t leagueFrom, gapFrom, date;
    TRules rules;
  } cases[] = {
      {0, 0, 0, 20260301, own},
      {7, 20260201, 0, 20260201, league},  // from LeagueFrom on, InterBBS off as it is here
      {7, 20260201, 0, 20260131, own},
      {7, 20260201, 20260101, 20260131, gap},
      {7, 20260201, 20260101, 20260101, gap},
      {7, 20260201, 20260101, 20251231, own},
      {7, 20260201, 20260101, 20260315, league},
      {0, 20260201, 20260101, 20260315, gap},  // no league number: no league period
      {7, 0, 0, 20260315, own},                // no league start date: no league period
  };
  const uint32_t seeds[] = {11, 22, 33};
  const int32_t pieces[] = {30, 40, 50};
  const bool special[] = {true, true, false};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.leagueID << " " << c.leagueFrom << " " << c.gapFrom
                                    << " " << c.date);
    UseOwn(seeds[own], pieces[own], special[own]);
    LeagueGapSeed = seeds[gap], LeagueGapPieces = pieces[gap], LeagueGapSpecial = special[gap];
    LeagueSeed = seeds[league], LeaguePieces = pieces[league], LeagueSpecial = special[league];
    LeagueID = c.leagueID, LeagueFrom = c.leagueFrom, LeagueGapFrom = c.gapFrom;
    EXPECT_EQ(InLeague(c.date), c.rules == league);
    EXPECT_EQ(InLeagueGap(c.date), c.rules == gap);
    EXPECT_EQ(PiecesFor(c.date), pieces[c.rules]);
    TDayBoard dealt = Deal(c.date);

    LeagueID = 0, LeagueFrom = 0, LeagueGapFrom = 0;
    UseOwn(seeds[c.rules], pieces[c.rules], special[c.rules]);
    EXPECT_EQ(DealtBytes(dealt), DealtBytes(Deal(c.date)));
  }
}

// The league's kind of a date is the kind the league deals that date, for any date: before
// LeagueFrom it can differ from the kind this BBS dealt.
TEST_F(DealTest, LeagueBoardKindIsTheLeaguesOwnForAnyDate) {
  UseOwn(5, 60, true);
  LeagueID = 3, LeagueFrom = 20260601, LeagueSeed = 77, LeagueSpecial = true;
  auto ownKindWithSeed = [](uint32_t seed, int32_t date) {
    uint32_t savedSeed = BoardSeed;
    uint32_t savedID = LeagueID;
    BoardSeed = seed, LeagueID = 0;
    TBoardKind kind = BoardKindFor(date);
    BoardSeed = savedSeed, LeagueID = savedID;
    return kind;
  };
  int32_t differing = 0;
  for (int32_t day = YMDToDayNumber(20260101); day < YMDToDayNumber(20261231); ++day) {
    int32_t date = DayNumberToYMD(day);
    ASSERT_EQ(LeagueBoardKind(date), ownKindWithSeed(77, date)) << date;
    if (date < LeagueFrom && LeagueBoardKind(date) != BoardKindFor(date)) ++differing;
  }
  EXPECT_GT(differing, 0) << "before LeagueFrom the league's kind differs from our own deal";

  LeagueSpecial = false;
  for (int32_t date : {20260105, 20260701}) EXPECT_EQ(LeagueBoardKind(date), bkClassic);
}

// The same boards, byte for byte, on every build: thousands of deals across the whole date range,
// seeds at the edges of the 32-bit range, the column counts at their limits and special boards on
// and off, folded into one FNV-1a digest of the dealt bytes in a fixed byte order.
TEST_F(DealTest, SameBoardsOnEveryBuild) {
  const uint32_t seeds[] = {0, 1, 99, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x9E3779B9u};
  const int32_t pieces[] = {20, 60, 500};
  uint64_t digest = 14695981039346656037ull;
  int32_t boards = 0;
  for (int32_t day = YMDToDayNumber(19900101); day <= YMDToDayNumber(29991231); day += 53) {
    int32_t date = DayNumberToYMD(day);
    UseOwn(seeds[boards % 7], pieces[boards / 7 % 3], boards / 21 % 2 == 0);
    for (uint8_t byte : DealtBytes(Deal(date))) digest = (digest ^ byte) * 1099511628211ull;
    ++boards;
  }
  EXPECT_GT(boards, 6000);
  EXPECT_EQ(digest, 0xF8B52F23CDD3D43Dull) << std::hex << digest;
}

}  // namespace
}  // namespace vexil
