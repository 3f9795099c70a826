#include "play/gameflow.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/dates.h"
#include "engine/daystate.h"
#include "engine/leaguerules.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "play_fixture.h"
#include "support/engine/joinleague.h"
#include "support/engine/leaguerecs.h"
#include "support/engine/playrec.h"
#include "support/leagueserver.h"

namespace vexil {
namespace {

#ifdef VEXIL_GAMES_OVER_SOCKETS

constexpr int32_t Today14 = 20261214;

// Another player's finished game on the board.
TPlayRec OtherRec(const std::string& name, int32_t date, int32_t score, int32_t played = 0) {
  return PlayRec({.name = name, .date = date, .score = score, .played = played, .outcome = 1,
                  .columns = 20, .level = 1});
}

// One row of the results table: label, value and the value's attribute.
struct TResultRow {
  const char* label;
  const char* value;
  uint8_t attr;
};

// The whole flow on the caller's connection: the BBS's boards are classic boards of 20 columns
// dealt from a fixed seed, and the caller's keys come at their moments from the call of
// PlayBoard (the preview is up at once; play starts 1,100 ms after the caller drops in).
class GameFlow : public TPlayTest {
protected:
  // Changes the game the moment play has started (the first column falls), once.
  std::function<void()> onPlay;
  // Looks at what the caller has after every move of the clock.
  std::function<void()> onMoved;
  bool playing = false;

  void SetUp() override {
    TPlayTest::SetUp();
    BoardSeed = 4242;
    PiecesPerDay = 20;
    SpecialBoards = false;
    StartDate = 20261101;
    UpdateEffectiveRules();
    const auto base = game.OnMoved;
    game.OnMoved = [this, base] {
      base();
      if (!playing && GamePending && PieceActive && EndState == 0) {
        playing = true;
        if (onPlay) onPlay();
      }
      if (onMoved) onMoved();
    };
  }

  void Begin(TKeyScript keys) {
    playStart = Now();
    sent.clear();
    moments.clear();
    playing = false;
    SetScript(std::move(keys));
  }

  bool Flow(int32_t date, TKeyScript keys) {
    Begin(std::move(keys));
    return vexil::PlayBoard(date);
  }

  // The preview of the date as it stands when the caller leaves it with ESC, the scores loaded
  // as the game flow loads them before it.
  TScreenGrid Preview(int32_t date) {
    LoadScores();
    Begin({{100, "\x1b"}});
    EXPECT_FALSE(PreviewBoard(date));
    return ScreenAtKey(0);
  }

  void WriteScores(const std::vector<TPlayRec>& recs) {
    std::ofstream out(HomeDir + "vexil.dat", std::ios::binary | std::ios::app);
    for (const TPlayRec& rec : recs) out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
  }

  // The board as it stands is the last of the day, and its column is 1, 2, 3 (which clears
  // nothing in an empty well): one drop ends the game.
  void LastColumn(const TField& well) {
    onPlay = [well] {
      Board.PieceCount = NextIndex;
      Well = well;
      Piece = {1, 2, 3};
    };
  }

  // Joins a league whose BBSes bear the names (this BBS is number 1) and whose records the
  // loader hands over at every load of the scores; an exchange failed a moment ago, so none is
  // tried again yet.
  static void JoinLeague(std::vector<std::string> names, const TLeagueRecs& recs) {
    JoinTestLeague({.bbsName = names[1]});
    UpdateEffectiveRules();
    LeagueBBSHidden.assign(names.size(), false);
    LeagueBBSNames = std::move(names);
    League = LeagueID;
    LastOK = NowSeconds() - 10;
    LastTry = NowSeconds();
    SaveLeagueState();
    OnLoadLeagueRecs = [recs] {
      FillLeagueRecs(recs);
      return true;
    };
  }

  static void ExpectResultRows(const TScreenGrid& screen, int32_t first,
                               const std::vector<TResultRow>& rows) {
    int32_t y = first;
    for (const TResultRow& row : rows) {
      SCOPED_TRACE(row.label);
      EXPECT_EQ(screen.Cells(y, 21, 42), PadRight(row.label, 22));
      EXPECT_EQ(screen.AttrAt(21, y), 7);
      EXPECT_EQ(screen.Cells(y, 43, 56), PadLeft(row.value, 14));
      EXPECT_EQ(screen.AttrAt(56, y), row.attr);
      ++y;
    }
  }

};

TEST_F(GameFlow, LeavingThePreviewWritesNothing) {
  const std::vector<TKeyScript> scripts = {
      {{100, "\x1b"}},
      {{100, "q"}},
      {{100, "Q"}},
      {{100, "x"}, {200, "5"}, {300, keys::Up}, {400, "\x1b"}},
  };
  for (const TKeyScript& keys : scripts) {
    SCOPED_TRACE(keys.back().bytes);
    EXPECT_FALSE(Flow(Today14, keys));
    EXPECT_FALSE(GamePending);
    EXPECT_FALSE(FileExists(HomeDir + "vexil.dat"));
    EXPECT_EQ(ScreenAtKey(keys.size() - 1).Row(1).substr(33, 13), "TODAY'S BOARD");
    EXPECT_EQ(Screen().Row(1).substr(33, 13), "TODAY'S BOARD") << "the other keys do nothing";
  }
  // A date that cannot be played shows nothing at all.
  Begin({});
  EXPECT_FALSE(vexil::PlayBoard(20261001));
  EXPECT_EQ(sent, "");
}

// Only a key pressed once the preview shows answers it, since its Enter spends the day's one
// try: what was waiting when it went out (the Enter a line-mode client sends with the menu's
// "p", an ESC) is thrown away, and the key pressed after it decides.
TEST_F(GameFlow, KeysTypedAheadNeverAnswerThePreview) {
  const struct {
    const char* name;
    std::string ahead;   // waiting when the preview is drawn
    std::string answer;  // pressed at 300 ms
    bool plays;
  } cases[] = {
      {"Enter, then ESC", "\r", "\x1b", false},
      {"space, then Q", " ", "q", false},
      {"a line-mode Enter, then ESC", "\r\n", "\x1b", false},
      {"ESC, then Enter", "\x1b", "\r", true},
      {"nothing, then Enter", "", "\r", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileAt(HomeDir + "vexil.dat");
    LastColumn(TField{});
    TKeyScript keys = {{300, c.answer}, {30000, "x"}};
    if (!c.ahead.empty()) keys.insert(keys.begin(), {0, c.ahead});
    bool played = !c.plays;
    EXPECT_EQ(EndCode([&] { played = Flow(Today14, keys); }), -1) << "the visit ran out";
    EXPECT_EQ(played, c.plays);
    EXPECT_EQ(ScreenAtKey(c.ahead.empty() ? 0 : 1).Row(1),
              StatusRow("Vexillo", "TODAY'S BOARD", "Tess Tester"))
        << "the preview still waits when the answer comes";
    EXPECT_EQ(FileExists(HomeDir + "vexil.dat"), c.plays);
    // Dropped in by the answer: the count-in starts with it.
    if (c.plays) {
      EXPECT_EQ(TimeShown("READY..."), 300 + 1100);
    }
  }
}

TEST_F(GameFlow, PreviewOfTodaysBoard) {
  WriteScores({OtherRec("Zed", Today14, 1234), OtherRec("Amy", Today14, 999)});
  const TScreenGrid screen = Preview(Today14);
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "TODAY'S BOARD", "Tess Tester"));
  EXPECT_EQ(screen.AttrAt(1, 1), 0x1F);
  const struct {
    int32_t row;
    std::string text;
    uint8_t attr;
  } centred[] = {
      {4, "Mon Dec 14, 2026", 15},
      {5, "Classic board  \xFA  20 columns", 14},
      {6, "A clean, empty well. Pure matching.", 7},
      {22, "ENTER  drop in          ESC  not now", 15},
  };
  for (const auto& c : centred) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(screen.Cells(c.row, 9, 70), Centred(c.text).substr(8, 62));
    EXPECT_EQ(screen.AttrAt(40, c.row), c.attr);
  }
  const struct {
    int32_t row, from;
    std::string text;
    uint8_t attr;
  } cells[] = {
      {3, 8, "\xDA" + std::string(62, '\xC4') + "\xBF", 3},
      {12, 8, "\xB3", 3},
      {12, 71, "\xB3", 3},
      {20, 8, "\xC0" + std::string(62, '\xC4') + "\xD9", 3},
      {8, 12, "The well", 3},
      {9, 13, "\xB3\xFA\xFA\xFA\xFA\xFA\xFA\xB3", 8},
      {18, 13, "\xB3\xFA\xFA\xFA\xFA\xFA\xFA\xB3", 8},
      {19, 13, "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9", 8},
      {8, 30, "Score to beat", 3},
      {9, 30, "1,234  by Zed", 15},
      {11, 30, "The deal", 3},
      {12, 30, "Everyone gets these same gems, in", 7},
      {13, 30, "this same order.  Drop all 20 for a", 7},
      {14, 30, "bonus.  One try per board \xC4 once you", 7},
      {15, 30, "start, it counts, even if you leave.", 7},
      {17, 30, "One Magic Jewel comes down today.", 8},
      {18, 30, "Each takes a whole colour with it.", 8},
  };
  for (const auto& c : cells) {
    SCOPED_TRACE(c.text);
    const int32_t to = c.from + int32_t(c.text.size()) - 1;
    EXPECT_EQ(screen.Cells(c.row, c.from, to), c.text);
    EXPECT_EQ(screen.AttrAt(c.from, c.row), c.attr);
    EXPECT_EQ(screen.AttrAt(to, c.row), c.attr);
  }
  EXPECT_EQ(screen.Cells(10, 30, 70), std::string(41, ' ')) << "no BBS outside a league";
  EXPECT_EQ(screen.Cells(24, 1, 79), StatusRow("", "Good luck, Tess Tester.", "", 79));
  EXPECT_EQ(screen.AttrAt(1, 24), 0x17);
}

TEST_F(GameFlow, PreviewHeadingsAndScoreToBeat) {
  PlayAheadDay = 1;
  UpdateEffectiveRules();
  // Sealed: another caller's game played ahead on tomorrow's board does not show.
  WriteScores({OtherRec("Ann", 20261215, 5000, Today14)});
  const struct {
    int32_t date;
    std::string heading, line9, line10;
    uint8_t attr9;
  } cases[] = {
      {20261213, "MAKE-UP BOARD", "Nobody has played this one yet.", "", 8},
      {Today14, "TODAY'S BOARD", "Nobody has played this one yet.", "", 8},
      {20261215, "PLAY-AHEAD BOARD", "Sealed until Tue Dec 15, 2026.",
       "Scores played ahead show on the day.", 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heading);
    const TScreenGrid screen = Preview(c.date);
    EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", c.heading, "Tess Tester"));
    EXPECT_EQ(screen.Cells(9, 30, 29 + int32_t(c.line9.size())), c.line9);
    EXPECT_EQ(screen.AttrAt(30, 9), c.attr9);
    EXPECT_EQ(screen.Cells(10, 30, 70), PadRight(c.line10, 41));
  }
}

TEST_F(GameFlow, PreviewTips) {
  SpecialBoards = true;
  // The first date from 2026-12-01 on whose board of that many columns a day fits; 0 when none
  // in eight years.
  auto firstDate = [](int32_t pieces, const std::function<bool(TBoardKind, int32_t)>& fits) {
    PiecesPerDay = pieces;
    TDayBoard board;
    for (int32_t date = 20261201, n = 0; n < 3000; date = AddDays(date, 1), ++n) {
      DealBoard(date, board);
      int32_t jewels = 0;
      for (int32_t i = 0; i < board.PieceCount; ++i)
        jewels += board.Pieces[size_t(i)][0] == MagicJewel;
      if (fits(board.Kind, jewels)) return date;
    }
    return 0;
  };
  auto plain = [](TBoardKind kind) { return kind != bkFlash && kind != bkRush; };
  const struct {
    const char* name;
    int32_t pieces;
    std::function<bool(TBoardKind, int32_t)> fits;
    int32_t secondsLeft;
    std::string first, second;
    uint8_t attr;
  } cases[] = {
      {"four minutes left, on a Flash day", 20, [](TBoardKind k, int32_t) { return k == bkFlash; },
       240, "Careful: you only have a few", "minutes left on the BBS.", 12},
      {"Flash", 20, [](TBoardKind k, int32_t) { return k == bkFlash; }, 3600,
       "Clear the flashing gem (*) on the", "floor for a 3,000 point bonus.", 14},
      {"Rush", 20, [](TBoardKind k, int32_t) { return k == bkRush; }, 3600,
       "Rush day: the gems fall fast from", "the start, and score at level 7.", 12},
      {"no Magic Jewel", 20, [&](TBoardKind k, int32_t j) { return plain(k) && j == 0; }, 3600,
       "The ghost shows where a column will", "land.  G turns it off during play.", 8},
      {"one Magic Jewel", 20, [&](TBoardKind k, int32_t j) { return plain(k) && j == 1; }, 3600,
       "One Magic Jewel comes down today.", "Each takes a whole colour with it.", 8},
      {"two Magic Jewels", 40, [&](TBoardKind k, int32_t j) { return plain(k) && j == 2; }, 3600,
       "2 Magic Jewels come down today.", "Each takes a whole colour with it.", 8},
  };
  int32_t noJewel = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t date = firstDate(c.pieces, c.fits);
    ASSERT_NE(date, 0);
    if (std::string(c.name) == "no Magic Jewel") noJewel = date;
    DropInfo.MaxSeconds = c.secondsLeft;
    Session.TimeOn = NowDateTime();
    const TScreenGrid screen = Preview(date);
    EXPECT_EQ(screen.Cells(17, 30, 70), PadRight(c.first, 41));
    EXPECT_EQ(screen.Cells(18, 30, 70), PadRight(c.second, 41));
    EXPECT_EQ(screen.AttrAt(30, 17), c.attr);
    EXPECT_EQ(screen.AttrAt(30, 18), c.attr);
  }
  PiecesPerDay = 20;
  // The ghost tip names the caller's own first key for it.
  SetActionKeys(KeyMap, 6, 0, kcIns, 'G', 0);
  EXPECT_EQ(Preview(noJewel).Cells(18, 30, 65), "land.  Ins turns it off during play.");
  // The well's bottom ten rows, gems in their bright colours and the Flash gem as a star.
  const int32_t flash = firstDate(20, [](TBoardKind k, int32_t) { return k == bkFlash; });
  TDayBoard board;
  DealBoard(flash, board);
  const TScreenGrid screen = Preview(flash);
  for (int32_t row = 6; row < WellRows; ++row) {
    for (int32_t col = 0; col < WellCols; ++col) {
      const uint8_t cell = board.Well[size_t(row * WellCols + col)];
      const char* look = (cell & FlashBit) ? "*" : (cell & 15) ? "\xFE" : "\xFA";
      EXPECT_EQ(screen.Cells(row + 3, 14 + col, 14 + col), look) << row << " " << col;
    }
  }
}

TEST_F(GameFlow, AllColumnsDroppedWithNineEmptyRows) {
  // Gems only on the floor; the last column lands on it in rows 12 to 14.
  LastColumn(MakeWell({"456456"}));
  // Keys pressed while READY shows are thrown away: the column drops where it spawned.
  const TKeyScript keys = {{100, "\r"}, {600, keys::Right}, {1300, keys::Drop}, {5000, "x"}};
  ASSERT_TRUE(Flow(Today14, keys));
  EXPECT_FALSE(GamePending);
  EXPECT_EQ(EndState, 1);
  EXPECT_EQ(WellRowsText(12), (std::vector<std::string>{"..1...", "..2...", "..3...", "456456"}));
  EXPECT_EQ(Score, 22 + 1000 + 450);
  const TPlayRec rec = FileRec();
  EXPECT_EQ(rec.Outcome, 1);
  EXPECT_EQ(rec.Score(), 1472);
  EXPECT_EQ(rec.ColumnsDropped(), 1);
  EXPECT_EQ(FileSize(HomeDir + "vexil.dat"), 64);

  // The count-in, then the message and the final numbers for 1,500 ms.
  EXPECT_EQ(TimeShown("READY..."), 1200);
  EXPECT_GT(TimeShown("GO!" + std::string(20, ' ')), 1200);
  const int64_t results = TimeShown("BOARD COMPLETE!");
  EXPECT_EQ(results, 1300 + 1500 + 400);
  TScreenGrid before;
  for (const auto& [when, size] : moments)
    if (when < results) before = ScreenOf(size);
  EXPECT_EQ(before.Cells(14, 56, 78), PadRight("ALL COLUMNS DROPPED!", 23));
  EXPECT_EQ(before.AttrAt(56, 14), 10);
  EXPECT_EQ(before.Cells(15, 56, 78), PadRight("+1,450 bonus", 23));
  EXPECT_EQ(before.Cells(4, 5, 24), PadRight("1,472", 20));
  EXPECT_EQ(before.Cells(16, 5, 24), PadRight("0 of 1", 20));

  const TScreenGrid screen = ScreenAtKey(3);
  EXPECT_EQ(screen.Row(1), StatusRow("Vexillo", "RESULTS", "Tess Tester"));
  EXPECT_EQ(screen.Cells(3, 17, 62), "\xDA" + std::string(44, '\xC4') + "\xBF");
  EXPECT_EQ(screen.Cells(4, 18, 61), Centred("BOARD COMPLETE!").substr(17, 44));
  EXPECT_EQ(screen.AttrAt(33, 4), 10);
  EXPECT_EQ(screen.Cells(5, 18, 61), Centred("Mon Dec 14, 2026  \xFA  Classic").substr(17, 44));
  ExpectResultRows(screen, 7,
                   {{"Columns dropped", "1 of 1", 15},
                    {"Gems cleared", "0", 15},
                    {"Best chain", "-", 8},
                    {"Biggest clear", "0 gems", 15},
                    {"Play score", "22", 15},
                    {"Finish bonus", "+1,000", 10},
                    {"Clear rows (9 x 50)", "+450", 10}});
  EXPECT_EQ(screen.Cells(14, 21, 56), std::string(36, '\xC4'));
  ExpectResultRows(screen, 15, {{"FINAL SCORE", "1,472", 14}});
  EXPECT_EQ(screen.Cells(19, 18, 61), Centred("First score on this board!").substr(17, 44));
  EXPECT_EQ(screen.AttrAt(40, 19), 15);
  EXPECT_EQ(screen.Row(22), Centred("Press any key"));
  EXPECT_EQ(screen.Cells(24, 1, 79),
            StatusRow("", "Same gems for everyone.  Come back tomorrow for a new board.", "", 79));
  EXPECT_EQ(screen.AttrAt(1, 24), 0x17);
}

TEST_F(GameFlow, WellFullIsBankedBeforeItsAnimation) {
  // The spawn column full up to row 4: the column cannot fall and locks in the spawn zone.
  std::vector<std::string> tower;
  for (int32_t row = 4; row < WellRows; ++row) tower.push_back(row % 2 ? "..1..." : "..2...");
  const TField well = MakeWell(tower);
  onPlay = [well] {
    Well = well;
    Piece = {3, 4, 5};
  };
  int32_t resultAtShade = -1;
  onMoved = [&] {
    if (resultAtShade < 0 && sent.find("\xB1\xB1\xB1") != std::string::npos)
      resultAtShade = FileRec().Outcome;
  };
  ASSERT_TRUE(Flow(Today14, {{100, " "}, {8000, "x"}}));
  EXPECT_EQ(EndState, 2);
  EXPECT_EQ(resultAtShade, 2);
  EXPECT_EQ(FileRec().Outcome, 2);

  TScreenGrid before;
  const int64_t results = TimeShown("RESULTS");
  for (const auto& [when, size] : moments)
    if (when < results) before = ScreenOf(size);
  EXPECT_EQ(before.Cells(14, 56, 78), PadRight("THE WELL IS FULL", 23));
  EXPECT_EQ(before.AttrAt(56, 14), 12);
  // Whole, not cut by the 23 columns of the message line.
  EXPECT_EQ(before.Cells(15, 56, 78), "No room for another one");
  // Rows 3 to 15 shaded where they hold gems; the rest of the column in the spawn zone is left
  // as it is.
  EXPECT_EQ(before.Cells(17, 38, 40), "\xB1\xB1\xB1");
  EXPECT_EQ(before.Cells(6, 38, 40), "\xB1\xB1\xB1");
  EXPECT_EQ(before.Cells(5, 38, 40), "\xB1\xB1\xB1");
  EXPECT_EQ(before.Cells(4, 38, 40), "\xDE\xE9\xDD");
  EXPECT_EQ(before.Cells(17, 32, 34), " \xFA ");

  const TScreenGrid screen = ScreenAtKey(1);
  EXPECT_EQ(screen.Cells(4, 18, 61), Centred("THE WELL IS FULL").substr(17, 44));
  EXPECT_EQ(screen.AttrAt(33, 4), 12);
  ExpectResultRows(screen, 11,
                   {{"Play score", "0", 15}, {"Finish bonus", "-", 8}, {"Clear rows", "-", 8}});
  for (int32_t y = 1; y <= 25; ++y) EXPECT_EQ(screen.Row(y).find('\xB1'), std::string::npos) << y;
}

TEST_F(GameFlow, QuitGoesToTheResultsAtOnce) {
  ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, "q"}, {1400, "y"}, {5000, "x"}}));
  EXPECT_EQ(EndState, 3);
  EXPECT_EQ(FileRec().Outcome, 3);
  EXPECT_EQ(FileRec().Score(), 0);
  // Only the 400 ms in which the results screen takes no key.
  EXPECT_EQ(TimeShown("BOARD ABANDONED"), 1400 + 400);
  const TScreenGrid screen = ScreenAtKey(3);
  EXPECT_EQ(screen.AttrAt(33, 4), 12);
  EXPECT_EQ(screen.Cells(4, 18, 61), Centred("BOARD ABANDONED").substr(17, 44));
  ExpectResultRows(screen, 7, {{"Columns dropped", "0 of 20", 15}});
  ExpectResultRows(screen, 12, {{"Finish bonus", "-", 8}, {"Clear rows", "-", 8}});
}

TEST_F(GameFlow, ScoresToBeatAndTheCallersPlace) {
  // The last column on the floor of an empty well: 24 + 1,000 + 10 x 50.
  const struct {
    std::vector<TPlayRec> others;
    std::string leader, best, rank, place;
  } cases[] = {
      {{}, "You are first in!", "", "#1 of 1", "First score on this board!"},
      {{OtherRec("Ann", Today14, 1000)}, "Ann", "1,000", "#2 of 2",
       "You lead this board!  #1 of 2"},
      {{OtherRec("Ann", Today14, 2000), OtherRec("Bea", Today14, 3000)}, "Bea", "3,000",
       "#3 of 3", "You are #3 of 3 on this board."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    DeleteFileAt(HomeDir + "vexil.dat");
    WriteScores(c.others);
    LastColumn(TField{});
    ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
    EXPECT_EQ(Score, 1524);
    const TScreenGrid play = ScreenAtKey(1);
    EXPECT_EQ(play.Cells(9, 56, 68), "SCORE TO BEAT");
    EXPECT_EQ(play.Cells(10, 56, 78), PadRight(c.leader, 23));
    EXPECT_EQ(play.AttrAt(56, 10), c.others.empty() ? 8 : 15);
    EXPECT_EQ(play.Cells(11, 56, 78), PadRight(c.best, 23));
    EXPECT_EQ(play.Cells(20, 5, 24), PadRight(c.rank, 20));
    EXPECT_EQ(ScreenAtKey(2).Cells(19, 18, 61), Centred(c.place).substr(17, 44));
  }
}

TEST_F(GameFlow, PlayingAheadIsSealed) {
  PlayAheadDay = 1;
  UpdateEffectiveRules();
  LastColumn(TField{});
  ASSERT_TRUE(Flow(20261215, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
  EXPECT_EQ(ScreenAtKey(0).Cells(1, 33, 48), "PLAY-AHEAD BOARD");
  const TScreenGrid play = ScreenAtKey(1);
  EXPECT_EQ(play.Cells(10, 56, 78), PadRight("Sealed until Dec 15", 23));
  EXPECT_EQ(play.AttrAt(56, 10), 8);
  EXPECT_EQ(play.Cells(20, 5, 24), PadRight("Sealed until Dec 15", 20));
  EXPECT_EQ(ScreenAtKey(2).Cells(19, 18, 61),
            Centred("Banked!  It joins the scoreboards Dec 15.").substr(17, 44));
  EXPECT_EQ(FileRec().BoardDate(), 20261215);
  EXPECT_EQ(FileRec().PlayedDate(), Today14);
}

// The game's final record cannot be written: where the results would give the caller's place,
// or tell a game played ahead that it is banked, they say that it was not.
TEST_F(GameFlow, AFinalRecordThatCannotBeWrittenIsReported) {
  PlayAheadDay = 1;
  UpdateEffectiveRules();
  for (const int32_t date : {Today14, 20261215}) {
    SCOPED_TRACE(date);
    LastColumn(TField{});
    // The score file turns into a folder while the column falls.
    beforeKey = {{1, [] {
                    DeleteFileAt(HomeDir + "vexil.dat");
                    MakeDir(HomeDir + "vexil.dat");
                  }}};
    ASSERT_TRUE(Flow(date, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
    EXPECT_FALSE(GamePending);
    const TScreenGrid screen = ScreenAtKey(2);
    EXPECT_EQ(screen.Cells(4, 18, 61), Centred("BOARD COMPLETE!").substr(17, 44));
    ExpectResultRows(screen, 15, {{"FINAL SCORE", "1,524", 14}});
    EXPECT_EQ(screen.Cells(19, 18, 61),
              Centred("Could not save your score.  Tell the sysop.").substr(17, 44));
    EXPECT_EQ(screen.AttrAt(40, 19), 12);
    EXPECT_EQ(screen.Cells(19, 17, 17), "\xB3") << "inside the box";
    EXPECT_EQ(screen.Cells(19, 62, 62), "\xB3");
    beforeKey.clear();
    RemoveTree(HomeDir + "vexil.dat");
  }
}

// A preview left standing over midnight: the date is checked again when the caller drops in.
TEST_F(GameFlow, DroppingInAfterMidnightChecksTheDateAgain) {
  const struct {
    const char* name;
    int32_t makeupDays;
    bool plays;
  } cases[] = {
      {"no make-ups: yesterday's board has closed", 0, false},
      {"a make-up day: yesterday's board is still open", 1, true},
  };
  game.LookMs = 1000;  // two minutes at the preview, and nothing to watch in them
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileAt(HomeDir + "vexil.dat");
    MakeupDays = c.makeupDays;
    UpdateEffectiveRules();
    game.SetLocal(2026, 12, 14, 23, 59, 0);
    Session.TimeOn = Session.LastTick = NowDateTime();
    LastColumn(TField{});
    // Enter two minutes after the preview showed, at 00:01 on the 15th.
    EXPECT_EQ(Flow(Today14, {{120000, "\r"}, {121300, keys::Drop}, {130000, "x"}}), c.plays);
    EXPECT_EQ(Today(), 20261215);
    EXPECT_EQ(GamePending, false);
    EXPECT_EQ(FileExists(HomeDir + "vexil.dat"), c.plays);
    EXPECT_EQ(sent.find("READY...") != std::string::npos, c.plays);
    // Refused as a date that cannot be played is: nothing more is shown.
    if (!c.plays) {
      EXPECT_EQ(Screen().Row(1), StatusRow("Vexillo", "TODAY'S BOARD", "Tess Tester"));
    }
  }
}

TEST_F(GameFlow, ARefusedRecordGivesNoGame) {
  const struct {
    const char* name;
    std::function<void()> before;  // while the preview waits
    std::string message;
    uint8_t attr;
    int64_t size;  // of vexil.dat afterwards; -1 none
  } cases[] = {
      {"another node started the board for the same name",
       [this] { WriteScores({OtherRec("TESS TESTER", Today14, 0)}); },
       "You have already started this board on another node.", 14, 64},
      {"the score file cannot be written", [] { MakeDir(HomeDir + "vexil.dat"); },
       "Could not write to the score file.  Please tell the sysop.", 12, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    beforeKey = {{0, c.before}};
    EXPECT_FALSE(Flow(Today14, {{100, "\r"}, {5000, "x"}}));
    EXPECT_FALSE(GamePending);
    const TScreenGrid screen = ScreenAtKey(1);
    EXPECT_EQ(screen.Row(11), Centred(c.message));
    EXPECT_EQ(screen.AttrAt(40, 11), c.attr);
    EXPECT_EQ(screen.Row(13), Centred("Press any key"));
    for (int32_t y = 1; y <= 25; ++y) {
      if (y != 11 && y != 13) {
        EXPECT_EQ(screen.Row(y), std::string(80, ' ')) << y;
      }
    }
    EXPECT_EQ(sent.find("READY"), std::string::npos);
    EXPECT_EQ(FileExists(HomeDir + "vexil.dat") ? FileSize(HomeDir + "vexil.dat") : -1, c.size);
    RemoveTree(HomeDir + "vexil.dat");
    DeleteFileAt(HomeDir + "vexil.dat");
  }
}

TEST_F(GameFlow, PlacesInALeague) {
  const struct {
    std::vector<std::pair<uint16_t, TPlayRec>> others;
    std::string preview, leader, bbs, place;
  } cases[] = {
      {{{2, OtherRec("Ann", Today14, 1000)}}, "1,000  by Ann", "Ann", "The Gem Palace",
       "You lead the whole league!  #1 of 2"},
      {{{2, OtherRec("Ann", Today14, 2000)}, {3, OtherRec("Bea", Today14, 3000)}},
       "3,000  by Bea", "Bea", "Third BBS", "League: you are #3 of 3 on this board."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.place);
    DeleteFileAt(HomeDir + "vexil.dat");
    JoinLeague({"", "Tess's Tower", "The Gem Palace", "Third BBS"}, c.others);
    LastColumn(TField{});
    ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
    const TScreenGrid preview = ScreenAtKey(0);
    EXPECT_EQ(preview.Cells(9, 30, 29 + int32_t(c.preview.size())), c.preview);
    EXPECT_EQ(preview.Cells(10, 30, 29 + int32_t(c.bbs.size())), c.bbs);
    EXPECT_EQ(preview.AttrAt(30, 10), 8);
    const TScreenGrid play = ScreenAtKey(1);
    EXPECT_EQ(play.Cells(10, 56, 78), PadRight(c.leader, 23));
    EXPECT_EQ(play.Cells(12, 56, 78), PadRight(c.bbs, 23));
    EXPECT_EQ(play.AttrAt(56, 12), 8);
    EXPECT_EQ(ScreenAtKey(2).Cells(19, 18, 61), Centred(c.place).substr(17, 44));
    EXPECT_EQ(sent.find("Sending your score"), std::string::npos);
  }
}

TEST_F(GameFlow, NamesNeverDrawAndALongOneGivesUpTheRoom) {
  // Escape sequences in the caller's name (from a drop file), in a name stored in vexil.dat and
  // in a league BBS's name: every screen of the game shows them with "?" for each control byte,
  // and a long name gives up the room to the score, the border and the title bar's centre.
  CurrentUser = "Tess\x1b[2J\x1b[5;41mTester Q Public";
  const std::string caller = "Tess?[2J?[5;41mTester Q Public";
  const std::string leader = "Zed\x1b[2J\x1b[1;1HNull Abcdefghijkl";
  const std::string shown = "Zed?[2J?[1;1HNull Abcdefghijkl";
  ASSERT_EQ(CurrentUser.size(), 30u);
  ASSERT_EQ(leader.size(), 30u);
  for (const bool league : {false, true}) {
    SCOPED_TRACE(league ? "league" : "local");
    DeleteFileAt(HomeDir + "vexil.dat");
    if (league)
      JoinLeague({"", "Tess's Tower", "Gem\x1b[5;41mPalace"},
                 {{2, OtherRec(leader, Today14, 1234567)}});
    else
      WriteScores({OtherRec(leader, Today14, 1234567)});
    LastColumn(TField{});
    ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));

    const TScreenGrid preview = ScreenAtKey(0);
    EXPECT_EQ(preview.Row(1), StatusRow("Vexillo", "TODAY'S BOARD", caller));
    // The line ends where the BBS line may end, inside the box's border.
    EXPECT_EQ(preview.Cells(9, 30, 71), "1,234,567  by " + shown.substr(0, 26) + " \xB3");
    EXPECT_EQ(preview.Cells(10, 30, 70), PadRight(league ? "Gem?[5;41mPalace" : "", 41));
    EXPECT_EQ(preview.Cells(24, 1, 79), StatusRow("", "Good luck, " + caller + ".", "", 79));

    const TScreenGrid play = ScreenAtKey(1);
    EXPECT_EQ(play.Row(1),
              StatusRow("Vexillo", "Mon Dec 14, 2026  \xFA  Classic", caller.substr(0, 24)));
    EXPECT_EQ(play.Cells(10, 56, 78), shown.substr(0, 23));
    EXPECT_EQ(play.Cells(11, 56, 78), PadRight("1,234,567", 23));
    EXPECT_EQ(play.Cells(12, 56, 78), PadRight(league ? "Gem?[5;41mPalace" : "", 23));

    EXPECT_EQ(ScreenAtKey(2).Row(1), StatusRow("Vexillo", "RESULTS", caller));
    EXPECT_EQ(sent.find("\x1b[5;41m"), std::string::npos);
    EXPECT_EQ(sent.find("\x1b[2J\x1b[1;1HN"), std::string::npos);
  }
}

TEST_F(GameFlow, TheLineUnderTheResultsKeepsInsideItsBox) {
  // Centred on the screen while it keeps a blank inside both borders (the box spans columns 17
  // to 62); a league place of three digits is moved in rather than run up to the border.
  const struct {
    int32_t others;
    std::string line;
    int32_t column;
  } cases[] = {
      {2, "League: you are #3 of 3 on this board.", 22},
      {101, "League: you are #102 of 102 on this board.", 19},
      {120, "League: you are #121 of 121 on this board.", 19},
      {1200, "League: you are #1201 of 1201 on this board.", 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DeleteFileAt(HomeDir + "vexil.dat");
    TLeagueRecs others;
    for (int32_t i = 0; i < c.others; ++i)
      others.push_back({2, OtherRec("P" + std::to_string(i), Today14, 5000 + i)});
    JoinLeague({"", "Tess's Tower", "The Gem Palace"}, others);
    LastColumn(TField{});
    ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
    std::string row = "\xB3" + std::string(44, ' ') + "\xB3";
    row.replace(size_t(c.column - 17), c.line.size(), c.line);
    EXPECT_EQ(ScreenAtKey(2).Cells(19, 17, 62), row);
  }
}

// A finished game of a BBS in a league goes to the league server before the results, and the
// caller's place is the league's.
class GameFlowLeague : public GameFlow {
protected:
  TLeagueServer server;
};

TEST_F(GameFlowLeague, AFinishedGameIsSentBeforeTheResults) {
  if (!server.Ok()) GTEST_SKIP() << server.Why();
  InterBBS = true;
  LeagueServer = server.Address();
  BBSName = "Tess's Tower";
  ASSERT_TRUE(SyncWithLeague(true)) << LastError;
  ASSERT_TRUE(LeagueJoined());
  server.TakeLines();
  LastColumn(TField{});
  ASSERT_TRUE(Flow(Today14, {{100, "\r"}, {1300, keys::Drop}, {5000, "x"}}));
  const std::vector<std::string> lines = server.TakeLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], FormatPutLine(FileRec()));
  EXPECT_EQ(FileRec().Extra[0], 1) << "accepted";
  const size_t sending = sent.find("Sending your score to the league...");
  ASSERT_NE(sending, std::string::npos);
  EXPECT_LT(sending, sent.find("BOARD COMPLETE!"));
  EXPECT_EQ(ScreenAtKey(2).Cells(19, 18, 61),
            Centred("First score in the league on this board!").substr(17, 44));
}

#endif  // VEXIL_GAMES_OVER_SOCKETS

}  // namespace
}  // namespace vexil
