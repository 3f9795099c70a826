#include "play/gameflow.h"

#include <algorithm>

#include "door/door.h"
#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/daystate.h"
#include "engine/deal.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/standings.h"
#include "league/exchange.h"
#include "platform/clock.h"
#include "play/keys.h"
#include "play/playscreen.h"
#include "play/playstate.h"
#include "play/rules.h"

namespace vexil {

namespace {

constexpr int32_t FinishBonus = 1000;
constexpr int32_t RowBonus = 50;
constexpr int32_t FlashBonus = 3000;
constexpr int32_t BelowSpawnZone = 3;  // the first well row under the spawn zone
constexpr int32_t ReadyMs = 1100;
constexpr int32_t GoMs = 900;
constexpr int32_t EndingMs = 1500;
constexpr int32_t FullRowMs = 35;
constexpr int32_t ResultsHoldMs = 400;
constexpr int32_t ResultsFirstRow = 7;
constexpr int32_t EscKey = 27;

// The next row ResultRow writes.
int32_t ResultY = ResultsFirstRow;
// The game's final record reached vexil.dat; the results tell the caller when it did not.
bool FinalSaved = true;

std::string Dot() { return "  \xFA  "; }

// "+" and the text, appended: gcc 12 at -O3 wrongly warns about a short literal put in front of
// a string.
std::string Plus(const std::string& text) { return std::string("+").append(text); }

std::string KindName(TBoardKind kind) { return BoardKindNames[kind]; }

int32_t CountEmptyRows() {
  int32_t empty = 0;
  for (int32_t row = BelowSpawnZone; row < WellRows; ++row) {
    bool clear = true;
    for (int32_t col = 0; col < WellCols; ++col) clear = clear && WellCell(row, col) == 0;
    if (clear) ++empty;
  }
  return empty;
}

// A fresh play state for the board of the date, and the caller's record of it in memory.
void SetUpGame(int32_t date) {
  DealBoard(date, Board);
  Well = Board.Well;
  NextIndex = ColumnsDropped = Score = GemsCleared = BiggestClear = BestChain = 0;
  WellEmptied = FlashCleared = false;
  BoardHasFlash =
      std::any_of(Well.begin(), Well.end(), [](uint8_t cell) { return (cell & FlashBit) != 0; });
  UpdateLevel();
  PieceIsJewel = false;
  MessageShown = false;
  EndState = 0;
  GameStart = NowMs();
  GameRec = TPlayRec{};
  GameRec.Mark = PlayRecMark;
  GameRec.SetBoardDate(date);
  GameRec.SetPlayedDate(Today());
  GameRec.SetName(CurrentUser);
  FillScoreRecord(0);
}

void RefusedMessage() {
  ClearScreen();
  if (GameRecIndex >= 0)
    WriteCentered(11, 14, "You have already started this board on another node.");
  else
    WriteCentered(11, 12, "Could not write to the score file.  Please tell the sysop.");
  WriteCentered(13, 7, "Press any key");
  WaitKey();
}

// The other players' scores on the board, best first, and who leads it.
void FindScoresToBeat(int32_t date) {
  ScoresToBeat.clear();
  LeaderName.clear();
  LeaderBBSName.clear();
  ViewForDate(date);
  TIdxArr ranking;
  DayRanking(date, ranking);
  for (const int32_t index : ranking) {
    if (IsMine(index)) continue;
    const TPlayRec& rec = ViewRecs[size_t(index)];
    if (ScoresToBeat.empty()) {
      LeaderName = std::string(rec.Name());
      if (LeagueView) LeaderBBSName = ShortBBSName(ViewBBSOf(index), 23);
    }
    ScoresToBeat.push_back(rec.Score());
  }
}

void CountIn() {
  WriteAt(56, 14, 14, "READY...");
  FlushOut();
  Pause(ReadyMs);
  DrainKeys();
  WriteAt(56, 14, 10, PadRight("GO!", 23));
  MessageShown = true;
  MessageUntil = NowMs() + GoMs;
  GameStart = NowMs();
}

struct TPreviewTip {
  std::string first, second;
  uint8_t attr;
};

TPreviewTip PreviewTip(const TDayBoard& board, int32_t jewels) {
  if (DoorSecondsLeft() < 300)
    return {"Careful: you only have a few", "minutes left on the BBS.", 12};
  if (board.Kind == bkFlash)
    return {"Clear the flashing gem (*) on the",
            "floor for a " + Thousands(FlashBonus) + " point bonus.", 14};
  if (board.Kind == bkRush)
    return {"Rush day: the gems fall fast from",
            "the start, and score at level " + std::to_string(board.StartLevel) + ".", 12};
  if (jewels == 0)
    return {"The ghost shows where a column will",
            "land.  " + FirstKeyName(6) + " turns it off during play.", 8};
  const std::string count =
      jewels == 1 ? "One Magic Jewel comes" : std::to_string(jewels) + " Magic Jewels come";
  return {count + " down today.", "Each takes a whole colour with it.", 8};
}

// The width of the preview's lines about the score to beat, from column 30.
constexpr int32_t PreviewLineWidth = 40;

// The score to beat on the right of the preview, from the date's ranking as loaded.
void PreviewScoreToBeat(int32_t date, int32_t today) {
  ViewForDate(date);
  const int32_t winner = DayWinner(date);
  WriteAt(30, 8, 3, "Score to beat");
  if (date > today) {
    WriteAt(30, 9, 13, "Sealed until " + LongDateText(date) + ".");
    WriteAt(30, 10, 8, "Scores played ahead show on the day.");
  } else if (winner < 0) {
    WriteAt(30, 9, 8, "Nobody has played this one yet.");
  } else {
    const TPlayRec& rec = ViewRecs[size_t(winner)];
    // The line ends where the BBS name's line below it may end, one blank inside the box's
    // border: a long name gives up the room, the score is never cut.
    const std::string by = Thousands(rec.Score()) + "  by ";
    const size_t room = size_t(std::max<int32_t>(0, PreviewLineWidth - int32_t(by.size())));
    WriteAt(30, 9, 15, by + PrintableName(rec.Name().substr(0, room)));
    if (LeagueView)
      WriteAt(30, 10, 8, PrintableName(ShortBBSName(ViewBBSOf(winner), PreviewLineWidth)));
  }
}

// The line under the results, centred on the screen like the rest of the results box while it
// keeps a blank from both of the box's borders (columns 17 and 62); a longer one, a league place
// of three digits or more, is moved or centred in the box rather than run into its border.
void PlaceLineInBox(const std::string& line) {
  constexpr int32_t inLeft = 18, inRight = 61;  // inside the box's borders
  const int32_t len = int32_t(line.size());
  int32_t x = (80 - len) / 2 + 1;
  if (len <= inRight - inLeft - 1)
    x = std::clamp(x, inLeft + 1, inRight - len);
  else
    x = inLeft + std::max(0, (inRight - inLeft + 1 - len) / 2);
  WriteAt(x, 19, 15, line.substr(0, size_t(inRight + 1 - x)));
}

// The caller's line under the results: where the game stands on the board, from the scores as
// loaded after the game.
std::string PlaceLine() {
  const int32_t date = Board.Date;
  if (date > Today()) return "Banked!  It joins the scoreboards " + ShortDateText(date) + ".";
  ViewForDate(date);
  TIdxArr ranking;
  DayRanking(date, ranking);
  const int32_t entrants = std::max<int32_t>(int32_t(ranking.size()), 1);
  int32_t place = 0;
  for (size_t i = 0; i < ranking.size(); ++i)
    if (IsMine(ranking[i])) place = int32_t(i) + 1;
  if (place == 0) {
    place = 1;
    for (const int32_t index : ranking)
      if (ViewRecs[size_t(index)].Score() > Score) ++place;
  }
  const std::string of = std::to_string(entrants);
  if (LeagueView) {
    if (place == 1 && entrants == 1) return "First score in the league on this board!";
    if (place == 1) return "You lead the whole league!  #1 of " + of;
    return "League: you are #" + std::to_string(place) + " of " + of + " on this board.";
  }
  if (place == 1 && entrants == 1) return "First score on this board!";
  if (place == 1) return "You lead this board!  #1 of " + of;
  return "You are #" + std::to_string(place) + " of " + of + " on this board.";
}

}  // namespace

void InitGameFlow() {
  ResultY = ResultsFirstRow;
  FinalSaved = true;
}

bool PlayBoard(int32_t date) {
  // The one load before the game: the check and the preview's score to beat use it.
  LoadScores();
  if (!CanPlay(date)) return false;
  if (!PreviewBoard(date)) return false;
  // The preview can stand past midnight, and the date with it may have closed.
  if (!CanPlay(date)) return false;
  SetUpGame(date);
  if (!SaveNewRec(GameRec, GameRecIndex)) {
    RefusedMessage();
    return false;
  }
  // From here the try counts: a visit that ends now banks the game as quit.
  GamePending = true;
  PlayedAhead = Today() < date;
  FindScoresToBeat(date);

  DrawPlayScreen();
  DrawGameStats();
  PieceActive = false;
  RedrawWell();
  DrawNextBox(false);
  CountIn();
  NextPiece();
  if (EndState == 0) GameLoop();

  const int32_t playScore = Score;
  int32_t finishBonus = 0, rowsBonus = 0, emptyRows = 0;
  if (EndState == 1) {
    emptyRows = CountEmptyRows();
    finishBonus = FinishBonus;
    rowsBonus = RowBonus * emptyRows;
    Score += finishBonus + rowsBonus;
    FinalSaved = SaveGameProgress(1);
    ShowGameMessage("ALL COLUMNS DROPPED!",
                    Plus(Thousands(finishBonus + rowsBonus)).append(" bonus"), 10);
  } else if (EndState == 2) {
    FinalSaved = SaveGameProgress(2);
    PieceActive = false;
    RedrawWell();
    WellFullAnimation();
    // The message lines are 23 wide; the line says it whole.
    ShowGameMessage("THE WELL IS FULL", "No room for another one", 12);
  } else {
    FinalSaved = SaveGameProgress(3);
  }
  GamePending = false;
  if (EndState != 3) {
    // The final numbers and the message stay in view a moment.
    DrawGameStats();
    FlushOut();
    Pause(EndingMs);
  }

  // The one load after the game: the league's check and the results' place use it; an exchange
  // it leads to is loaded in as well, so that the place is the league's as it now stands.
  LoadScores();
  if (LeagueSyncDue()) {
    StatusLine(24, 0x17, "", "Sending your score to the league...", "");
    FlushOut();
    SyncWithLeague(false);
    LoadScores();
  }
  ResultsScreen(playScore, finishBonus, rowsBonus, emptyRows);
  return true;
}

bool PreviewBoard(int32_t date) {
  // The game deals it again when the caller drops in.
  TDayBoard board;
  DealBoard(date, board);
  const int32_t count = std::min(board.PieceCount, MaxPieces);
  int32_t jewels = 0;
  for (int32_t i = 0; i < count; ++i)
    if (board.Pieces[size_t(i)][0] == MagicJewel) ++jewels;
  const int32_t today = Today();

  ClearScreen();
  ShowCursor(false);
  const char* heading =
      date < today ? "MAKE-UP BOARD" : date > today ? "PLAY-AHEAD BOARD" : "TODAY'S BOARD";
  StatusLine(1, 0x1F, "Vexillo", heading, PrintableName(CurrentUser));
  DrawBox(8, 3, 64, 18, 3, "", 3);
  WriteCentered(4, 15, LongDateText(date));
  WriteCentered(5, 14,
                KindName(board.Kind) + " board" + Dot() + std::to_string(board.PieceCount) +
                    " columns");
  WriteCentered(6, 7, BoardKindDescs[board.Kind]);

  WriteAt(12, 8, 3, "The well");
  for (int32_t row = 6; row < WellRows; ++row) {
    const int32_t y = row + 3;
    WriteAt(13, y, 8, "\xB3");
    for (int32_t col = 0; col < WellCols; ++col)
      DrawPreviewCell(14 + col, y, board.Well[size_t(row * WellCols + col)]);
    WriteAt(20, y, 8, "\xB3");
  }
  WriteAt(13, 19, 8, std::string("\xC0").append(CharStr('\xC4', 6)).append("\xD9"));

  PreviewScoreToBeat(date, today);
  WriteAt(30, 11, 3, "The deal");
  WriteAt(30, 12, 7, "Everyone gets these same gems, in");
  WriteAt(30, 13, 7, "this same order.  Drop all " + std::to_string(board.PieceCount) + " for a");
  WriteAt(30, 14, 7, "bonus.  One try per board \xC4 once you");
  WriteAt(30, 15, 7, "start, it counts, even if you leave.");
  const TPreviewTip tip = PreviewTip(board, jewels);
  WriteAt(30, 17, tip.attr, tip.first);
  WriteAt(30, 18, tip.attr, tip.second);

  WriteCentered(22, 15, "ENTER  drop in          ESC  not now");
  StatusLine(24, 0x17, "", "Good luck, " + PrintableName(CurrentUser) + ".", "");
  // Enter spends the day's one try, so only a key pressed once the caller can see the preview
  // answers it: what came before it went out whole is thrown away (the Enter a line-mode client
  // sends along with the menu's "p", say).
  DrainKeys();
  for (;;) {
    const int32_t key = UpCaseAscii(WaitKey());
    if (key == 13 || key == ' ') return true;
    if (key == EscKey || key == 'Q') return false;
  }
}

void WellFullAnimation() {
  for (int32_t row = WellRows - 1; row >= BelowSpawnZone; --row) {
    for (int32_t col = 0; col < WellCols; ++col)
      if (WellCell(row, col) != 0) DrawWellCell(row, col, dcWellFull);
    FlushOut();
    Pause(FullRowMs);
  }
  InvalidateWell();
}

void ResultsScreen(int32_t playScore, int32_t finishBonus, int32_t rowsBonus, int32_t emptyRows) {
  ClearScreen();
  const bool finished = EndState == 1;
  StatusLine(1, 0x1F, "Vexillo", "RESULTS", PrintableName(CurrentUser));
  DrawBox(17, 3, 46, 18, 3, "", 3);
  if (finished)
    WriteCentered(4, 10, "BOARD COMPLETE!");
  else if (EndState == 2)
    WriteCentered(4, 12, "THE WELL IS FULL");
  else
    WriteCentered(4, 12, "BOARD ABANDONED");
  WriteCentered(5, 7, LongDateText(Board.Date) + Dot() + KindName(Board.Kind));

  ResultY = ResultsFirstRow;
  ResultRow("Columns dropped",
            std::to_string(ColumnsDropped) + " of " + std::to_string(Board.PieceCount), 15);
  ResultRow("Gems cleared", std::to_string(GemsCleared), 15);
  if (BestChain >= 2)
    ResultRow("Best chain", std::string("x").append(std::to_string(BestChain)), 15);
  else
    ResultRow("Best chain", "-", 8);
  ResultRow("Biggest clear", std::to_string(BiggestClear) + " gems", 15);
  if (BoardHasFlash) {
    if (FlashCleared)
      ResultRow("Flash gem", "cleared", 10);
    else
      ResultRow("Flash gem", "still buried", 8);
  }
  ResultRow("Play score", Thousands(playScore), 15);
  if (finished) {
    ResultRow("Finish bonus", Plus(Thousands(finishBonus)), 10);
    ResultRow("Clear rows (" + std::to_string(emptyRows) + " x " + std::to_string(RowBonus) + ")",
              Plus(Thousands(rowsBonus)), 10);
  } else {
    ResultRow("Finish bonus", "-", 8);
    ResultRow("Clear rows", "-", 8);
  }
  WriteAt(21, ResultY++, 8, CharStr('\xC4', 36));
  ResultRow("FINAL SCORE", Thousands(Score), 14);

  if (FinalSaved)
    PlaceLineInBox(PlaceLine());
  else
    WriteCentered(19, 12, "Could not save your score.  Tell the sysop.");
  WriteCentered(22, 7, "Press any key");
  StatusLine(24, 0x17, "", "Same gems for everyone.  Come back tomorrow for a new board.", "");
  // A key still held from play must not skip the screen.
  DrainKeys();
  Pause(ResultsHoldMs);
  DrainKeys();
  WaitKey();
}

void ResultRow(const std::string& label, const std::string& value, uint8_t valueAttr) {
  WriteAt(21, ResultY, 7, PadRight(label, 22));
  WriteAt(43, ResultY, valueAttr, PadLeft(value, 14));
  ++ResultY;
}

}  // namespace vexil
