#include "play/rules.h"

#include <algorithm>

#include "door/gamescreen.h"
#include "engine/scores_file.h"
#include "platform/clock.h"
#include "play/keys.h"
#include "play/playscreen.h"
#include "play/playstate.h"

namespace vexil {

const std::array<int32_t, 16> FallDelay = {0,   800, 700, 610, 530, 460, 400, 350,
                                           300, 260, 225, 195, 170, 150, 130, 115};

namespace {

constexpr int32_t SpawnCol = 2;
constexpr int32_t SpawnRow = 3;
constexpr int32_t MaxLevel = 15;
constexpr int32_t GemsPerLevel = 30;
constexpr int32_t FlashBonus = 3000;
constexpr int32_t EmptiedBonus = 2000;
constexpr int32_t FlashFrameMs = 110;
constexpr int32_t SettleMs = 90;
constexpr int32_t KeysPerTick = 12;

// When the pause box or the quit question opened; -1 while neither shows. The end of a visit
// can bank the game from inside them, and the time they have stood is not play.
int64_t PausedAt = -1;

// Marks the pause for its whole span, also when the end of the visit leaves it from inside.
class TPauseSpan {
public:
  explicit TPauseSpan(int64_t start) { PausedAt = start; }
  ~TPauseSpan() { PausedAt = -1; }
  TPauseSpan(const TPauseSpan&) = delete;
  TPauseSpan& operator=(const TPauseSpan&) = delete;
};

// Line directions as (row step, column step): across, down, down right, down left.
constexpr int32_t Directions[4][2] = {{0, 1}, {1, 0}, {1, 1}, {1, -1}};

bool InWell(int32_t row, int32_t col) {
  return row >= 0 && row < WellRows && col >= 0 && col < WellCols;
}

uint8_t ColourAt(int32_t row, int32_t col) { return WellCell(row, col) & 15; }

// One pass of clearing the marked cells: the flash, the removal, the points and the fall.
void ClearingPass(const TMark& mark, int32_t gems, int32_t step, int32_t& dropPoints,
                  bool& flash) {
  FlashMarked(mark);
  if (RemoveMarked(mark)) flash = true;
  AddClearPoints(gems, step, dropPoints);
  SettleGems();
}

void ShowSettled() {
  RedrawWell();
  FlushOut();
  Pause(SettleMs);
}

void ShowDropMessage(int32_t total, int32_t step, int32_t dropPoints, bool flash,
                     uint8_t jewelColour) {
  // Appended: gcc 12 at -O3 wrongly warns about a short literal put in front of a string.
  const std::string pts = std::string("+").append(Thousands(dropPoints));
  if (total == 0) {
    if (jewelColour == 0 && PieceIsJewel) ShowGameMessage("MAGIC JEWEL", "Nothing to take.", 8);
  } else if (flash) {
    FlashCleared = true;
    Score += FlashBonus;
    ShowGameMessage("FLASH GEM!", pts + "  +" + Thousands(FlashBonus) + " bonus", 14);
  } else if (WellEmpty() && !WasEmpty) {
    WellEmptied = true;
    Score += EmptiedBonus;
    ShowGameMessage("WELL EMPTIED!", pts + "  +" + Thousands(EmptiedBonus), 14);
  } else if (PieceIsJewel) {
    ShowGameMessage("MAGIC JEWEL!", pts, 14);
  } else if (step >= 2) {
    ShowGameMessage("CHAIN x" + std::to_string(step) + "!", pts, 14);
  } else {
    ShowGameMessage(std::to_string(total) + " GEMS", pts, 11);
  }
}

}  // namespace

void NextPiece() {
  if (NextIndex >= Board.PieceCount || NextIndex >= MaxPieces) {
    EndState = 1;
    return;
  }
  Piece = Board.Pieces[size_t(NextIndex)];
  PieceIsJewel = Piece[0] == MagicJewel;
  ++NextIndex;
  PieceActive = true;
  PieceCol = SpawnCol;
  PieceRow = SpawnRow;
  Landed = false;
  LockResets = 0;
  LastFall = NowMs();
  DrawNextBox(false);
  if (!PieceFits(SpawnCol, SpawnRow)) {
    PieceActive = false;
    EndState = 2;
  }
}

void ResetLockDelay() {
  if (!Landed || LockResets >= MaxLockResets) return;
  LockStart = NowMs();
  ++LockResets;
}

void MovePiece(int32_t dx) {
  if (!PieceFits(PieceCol + dx, PieceRow)) return;
  PieceCol += dx;
  ResetLockDelay();
}

void CyclePiece(bool forward) {
  if (PieceIsJewel) return;
  const TPiece p = Piece;
  if (forward)
    Piece = {p[2], p[0], p[1]};
  else
    Piece = {p[1], p[2], p[0]};
}

void SoftDrop() {
  if (!PieceFits(PieceCol, PieceRow + 1)) {
    LockPiece();
    return;
  }
  ++PieceRow;
  ++Score;
  LastFall = NowMs();
  DrawScore();
}

void HardDrop() {
  while (PieceFits(PieceCol, PieceRow + 1)) {
    ++PieceRow;
    Score += 2;
  }
  LockPiece();
}

void LockPiece() {
  WasEmpty = WellEmpty();
  uint8_t colour = 0;
  if (PieceIsJewel) {
    if (PieceRow < WellRows - 1) colour = ColourAt(PieceRow + 1, PieceCol);
  } else {
    for (int32_t j = 0; j < 3; ++j) {
      const int32_t row = PieceRow - 2 + j;
      if (row >= 0) WellCell(row, PieceCol) = Piece[size_t(j)];
    }
  }
  ++ColumnsDropped;
  PieceActive = false;
  RedrawWell();
  FlushOut();
  ResolveDrop(colour);
  if (SpawnZoneUsed())
    EndState = 2;
  else
    NextPiece();
  DrawGameStats();
  RedrawWell();
  FlushOut();
  SaveGameProgress(0);
}

void ResolveDrop(uint8_t jewelColour) {
  int32_t step = 0;
  int32_t total = 0;
  int32_t dropPoints = 0;
  bool flash = false;
  TMark mark;
  if (jewelColour != 0) {
    int32_t gems = 0;
    for (size_t i = 0; i < Well.size(); ++i) {
      mark[i] = (Well[i] & 15) == jewelColour ? 1 : 0;
      gems += mark[i];
    }
    step = 1;
    ClearingPass(mark, gems, step, dropPoints, flash);
    total += gems;
    ShowSettled();
  }
  for (int32_t gems = FindMatches(mark); gems > 0; gems = FindMatches(mark)) {
    ++step;
    ClearingPass(mark, gems, step, dropPoints, flash);
    total += gems;
    ShowSettled();
  }
  BiggestClear = std::max(BiggestClear, total);
  BestChain = std::max(BestChain, step);
  UpdateLevel();
  ShowDropMessage(total, step, dropPoints, flash, jewelColour);
}

int32_t FindMatches(TMark& mark) {
  mark.fill(0);
  int32_t count = 0;
  for (int32_t row = 0; row < WellRows; ++row) {
    for (int32_t col = 0; col < WellCols; ++col) {
      const uint8_t colour = ColourAt(row, col);
      if (colour == 0) continue;
      for (const auto& d : Directions) {
        // Each run is measured once, from its first cell.
        const int32_t prevRow = row - d[0], prevCol = col - d[1];
        if (InWell(prevRow, prevCol) && ColourAt(prevRow, prevCol) == colour) continue;
        int32_t length = 1;
        while (InWell(row + length * d[0], col + length * d[1]) &&
               ColourAt(row + length * d[0], col + length * d[1]) == colour)
          ++length;
        if (length < 3) continue;
        for (int32_t k = 0; k < length; ++k) {
          uint8_t& m = mark[size_t((row + k * d[0]) * WellCols + col + k * d[1])];
          if (m == 0) ++count;
          m = 1;
        }
      }
    }
  }
  return count;
}

void FlashMarked(const TMark& mark) {
  for (const uint8_t code : {dcClearFirst, dcClearSecond}) {
    for (int32_t row = 0; row < WellRows; ++row)
      for (int32_t col = 0; col < WellCols; ++col)
        if (mark[size_t(row * WellCols + col)] != 0) DrawWellCell(row, col, code);
    FlushOut();
    Pause(FlashFrameMs);
  }
}

bool RemoveMarked(const TMark& mark) {
  bool flash = false;
  for (size_t i = 0; i < Well.size(); ++i) {
    if (mark[i] == 0) continue;
    if ((Well[i] & FlashBit) != 0) flash = true;
    Well[i] = 0;
  }
  return flash;
}

void SettleGems() {
  for (int32_t col = 0; col < WellCols; ++col) {
    int32_t to = WellRows - 1;
    for (int32_t row = WellRows - 1; row >= 0; --row) {
      const uint8_t cell = WellCell(row, col);
      if (cell == 0) continue;
      WellCell(row, col) = 0;
      WellCell(to--, col) = cell;
    }
  }
}

void AddClearPoints(int32_t gems, int32_t step, int32_t& dropPoints) {
  const int32_t points = gems * 30 * Level * step;
  Score += points;
  dropPoints += points;
  GemsCleared += gems;
}

bool WellEmpty() {
  return std::all_of(Well.begin(), Well.end(), [](uint8_t cell) { return cell == 0; });
}

bool SpawnZoneUsed() {
  return std::any_of(Well.begin(), Well.begin() + 3 * WellCols,
                     [](uint8_t cell) { return cell != 0; });
}

void UpdateLevel() { Level = std::min(MaxLevel, Board.StartLevel + GemsCleared / GemsPerLevel); }

bool PauseOrQuit(bool quit) {
  const int64_t start = NowMs();
  const TPauseSpan span(start);
  bool confirmed = false;
  if (quit) {
    DrawWellOverlay("QUIT BOARD?", "Score stands.  Y/N");
    // A yes ends the game for good, so only a key pressed once the question shows answers it.
    DrainKeys();
    for (;;) {
      const int32_t key = UpCaseAscii(WaitKey());
      if (key == 'Y' || key == 'N' || key == 27) {
        confirmed = key == 'Y';
        break;
      }
    }
  } else {
    DrawWellOverlay("P A U S E D", FirstKeyName(7).substr(0, 18) + " to resume");
    for (;;) {
      const int32_t key = WaitKey();
      if (ActionForKey(UpCaseAscii(key)) == 7 || key == 13) break;
    }
  }
  const int64_t spent = NowMs() - start;
  LastFall += spent;
  LockStart += spent;
  GameStart += spent;
  if (MessageShown) MessageUntil += spent;
  DrawNextBox(false);
  return confirmed;
}

void HandleGameKey(int32_t key) {
  switch (ActionForKey(UpCaseAscii(key))) {
    case 0: MovePiece(-1); break;
    case 1: MovePiece(1); break;
    case 2: CyclePiece(true); break;
    case 3: CyclePiece(false); break;
    case 4: SoftDrop(); break;
    case 5: HardDrop(); break;
    case 6: GhostOn = !GhostOn; break;
    case 7: PauseOrQuit(false); break;
    case 8:
      if (PauseOrQuit(true)) EndState = 3;
      break;
    default: break;
  }
}

namespace {

// The first moment after `at` that is a whole multiple of `step` ms.
int64_t NextMultiple(int64_t at, int32_t step) { return (at / step + 1) * step; }

// The moment from which the loop next has something to do: a landing to note, a gravity step,
// the end of the lock delay, the message running out, the next phase of what the well animates
// (the Flash gem's blink, a falling Magic Jewel's colours), or a lone ESC's time-out.
int64_t NextDue(int64_t now) {
  int64_t due = now + 1000;
  if (PieceActive) {
    if (PieceFits(PieceCol, PieceRow + 1))
      due = std::min(due, LastFall + FallDelay[size_t(std::clamp(Level, 1, MaxLevel))]);
    else
      due = std::min(due, Landed ? LockStart + LockDelayMs : now);
    if (PieceIsJewel) due = std::min(due, NextMultiple(now, JewelStepMs));
  }
  if (MessageShown) due = std::min(due, MessageUntil + 1);
  if (std::any_of(Well.begin(), Well.end(), [](uint8_t c) { return (c & FlashBit) != 0; }))
    due = std::min(due, NextMultiple(now, FlashPhaseMs));
  if (KeyState != 0) due = std::min(due, EscTime + EscTimeoutMs + 1);
  return due;
}

// Sleeps the ticks from `from` up to the first one at which something is due. The ticks in
// between would change nothing, so skipping them keeps every time the rules measure while the
// door wakes a few times a second instead of 125. The sleep is spent waiting on the caller: a
// key ends it at once, as do the door's once-a-second checks, after which a tick runs as it
// always did.
void SleepTicks(int64_t from) {
  const int64_t ticks = std::max<int64_t>(1, (NextDue(from) - from + TickMs - 1) / TickMs);
  WaitInput(int32_t(from + ticks * TickMs - NowMs()));
}

}  // namespace

void GameLoop() {
  while (EndState == 0) {
    for (int32_t taken = 0; taken < KeysPerTick && EndState == 0; ++taken) {
      const int32_t key = ReadKeyNB();
      if (key == 0) break;
      HandleGameKey(key);
    }
    if (EndState != 0) break;
    const int64_t now = NowMs();
    if (!PieceFits(PieceCol, PieceRow + 1)) {
      if (!Landed) {
        Landed = true;
        LockStart = now;
      }
      if (now - LockStart >= LockDelayMs) LockPiece();
    } else {
      Landed = false;
      if (now - LastFall >= FallDelay[size_t(std::clamp(Level, 1, MaxLevel))]) {
        ++PieceRow;
        LastFall = now;
      }
    }
    if (EndState != 0) break;
    if (MessageShown && now > MessageUntil) ClearGameMessage();
    RedrawWell();
    FlushOut();
    SleepTicks(NowMs());
  }
}

void FillScoreRecord(uint8_t result) {
  GameRec.Outcome = result;
  GameRec.SetScore(Score);
  GameRec.SetGemsCleared(uint16_t(std::clamp(GemsCleared, 0, 65535)));
  GameRec.SetColumnsDropped(uint16_t(ColumnsDropped));
  GameRec.BiggestClear = uint8_t(std::clamp(BiggestClear, 0, 255));
  GameRec.BestChain = uint8_t(std::clamp(BestChain, 0, 255));
  GameRec.Level = uint8_t(Level);
  if (WellEmptied) GameRec.Flags |= 1;
  if (FlashCleared) GameRec.Flags |= 2;
  const int64_t playedTo = PausedAt >= 0 ? PausedAt : NowMs();
  const int64_t seconds = (playedTo - GameStart) / 1000;
  GameRec.SetSeconds(uint16_t(std::clamp<int64_t>(seconds, 0, 65535)));
}

bool SaveGameProgress(uint8_t result) {
  FillScoreRecord(result);
  return RewriteRec(GameRecIndex, GameRec);
}

void SaveQuitIfPending() {
  if (!GamePending) return;
  GamePending = false;
  SaveGameProgress(3);
}

}  // namespace vexil
