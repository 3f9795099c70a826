#include "play/playscreen.h"

#include "door/gamescreen.h"
#include "engine/dates.h"
#include "platform/clock.h"
#include "play/playstate.h"

namespace vexil {

const std::array<char, 7> GemGlyphs = {' ', '\xFE', '*', '\xF0', '\xE9', '+', 'x'};
const std::array<uint8_t, 7> GemBackColours = {0, 4, 6, 2, 1, 5, 3};
const std::array<uint8_t, 7> GemBrightColours = {0, 12, 14, 10, 9, 13, 11};

std::array<uint8_t, WellRows * WellCols> WellCache;

namespace {

constexpr int32_t WellLeft = 32;  // screen column of well column 0
constexpr int32_t WellTop = 2;    // screen row of well row 0
constexpr int32_t SpawnRows = 3;
constexpr int32_t StatsCol = 5;
constexpr int32_t StatsWidth = 20;
constexpr int32_t PanelCol = 56;
constexpr int32_t MessageWidth = 23;
constexpr int64_t MessageMs = 2200;

// Three characters in their own attributes from where the cursor stands.
void PutTriple(uint8_t a1, char c1, uint8_t a2, char c2, uint8_t a3, char c3) {
  SetAttr(a1);
  OutBuf += c1;
  SetAttr(a2);
  OutBuf += c2;
  SetAttr(a3);
  OutBuf += c3;
}

void PutGem(uint8_t gem) {
  const uint8_t g = gem & 0x7F;
  if (g >= 1 && g <= 6) {
    const uint8_t bright = GemBrightColours[g];
    PutTriple(bright, '\xDE', uint8_t(GemBackColours[g] * 16 + 15), GemGlyphs[g], bright, '\xDD');
  } else if (g == MagicJewel) {
    PutTriple(15, '\xDE', 0x5F, '\xE8', 15, '\xDD');
  } else {
    PutTriple(7, ' ', 7, ' ', 7, ' ');
  }
}

// One well cell at the cursor, which must stand on its first character.
void PutCell(int32_t row, uint8_t code) {
  if (code == 0) {
    if (row < SpawnRows)
      PutTriple(7, ' ', 7, ' ', 7, ' ');
    else
      PutTriple(8, ' ', 8, '\xFA', 8, ' ');
  } else if (code <= 6) {
    PutGem(code);
  } else if (code > dcGhost && code <= dcGhost + 6) {
    const uint8_t back = GemBackColours[code - dcGhost];
    PutTriple(back, ' ', back, '\xFE', back, ' ');
  } else if (code > dcJewel && code <= dcJewel + 6) {
    PutTriple(15, '\xDE', uint8_t(GemBackColours[code - dcJewel] * 16 + 15), '\xE8', 15, '\xDD');
  } else if ((code > dcFlashLit && code <= dcFlashLit + 6) || code == dcClearFirst) {
    PutTriple(15, '\xDE', 0x7F, '*', 15, '\xDD');
  } else if (code == dcClearSecond) {
    PutTriple(14, '\xFA', 14, '*', 14, '\xFA');
  } else if (code == dcWellFull) {
    PutTriple(8, '\xB1', 8, '\xB1', 8, '\xB1');
  } else {
    PutTriple(7, ' ', 7, ' ', 7, ' ');
  }
}

void GotoCell(int32_t row, int32_t col) { GotoXY(WellLeft + 3 * col, WellTop + row); }

void WriteStat(int32_t row, uint8_t attr, const std::string& text) {
  WriteAt(StatsCol, row, attr, PadRight(text, StatsWidth));
}

}  // namespace

void InitPlayScreen() { WellCache.fill(dcUndrawn); }

void DrawGem(int32_t x, int32_t y, uint8_t gem) {
  GotoXY(x, y);
  PutGem(gem);
}

int32_t TickPhase(int32_t n) { return int32_t(NowMs() / n % 1000000); }

void DrawWellCell(int32_t row, int32_t col, uint8_t code) {
  GotoCell(row, col);
  PutCell(row, code);
  WellCache[size_t(row * WellCols + col)] = code;
}

void InvalidateWell() { WellCache.fill(dcUndrawn); }

uint8_t CellDisplayCode(uint8_t cell) {
  if (cell == 0) return 0;
  if ((cell & FlashBit) != 0 && TickPhase(350) % 3 == 0) return uint8_t((cell & 15) + dcFlashLit);
  return uint8_t(cell & 15);
}

void RedrawWell() {
  std::array<uint8_t, WellRows * WellCols> frame;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = CellDisplayCode(Well[i]);
  if (PieceActive) {
    auto put = [&](int32_t row, uint8_t code) {
      if (row >= 0 && row < WellRows) frame[size_t(row * WellCols + PieceCol)] = code;
    };
    if (GhostOn && !PieceIsJewel) {
      int32_t landing = PieceRow;
      while (PieceFits(PieceCol, landing + 1)) ++landing;
      if (landing > PieceRow) {
        for (int32_t j = 0; j < 3; ++j) {
          const int32_t row = landing - 2 + j;
          if (row >= SpawnRows) put(row, uint8_t(Piece[size_t(j)] + dcGhost));
        }
      }
    }
    const int32_t phase = PieceIsJewel ? TickPhase(110) : 0;
    for (int32_t j = 0; j < 3; ++j) {
      const uint8_t code =
          PieceIsJewel ? uint8_t(dcJewel + 1 + (phase + j) % 6) : Piece[size_t(j)];
      put(PieceRow - 2 + j, code);
    }
  }
  for (int32_t row = 0; row < WellRows; ++row) {
    bool cursorHere = false;  // the cursor stands on this cell after drawing the one before
    for (int32_t col = 0; col < WellCols; ++col) {
      const size_t i = size_t(row * WellCols + col);
      if (frame[i] == WellCache[i]) {
        cursorHere = false;
        continue;
      }
      if (!cursorHere) GotoCell(row, col);
      PutCell(row, frame[i]);
      WellCache[i] = frame[i];
      cursorHere = true;
    }
  }
}

int32_t CurrentRank() {
  int32_t rank = 1;
  for (int32_t s : ScoresToBeat)
    if (s > Score) ++rank;
  return rank;
}

void DrawGameStats() {
  WriteStat(4, 15, Thousands(Score));
  WriteStat(7, 15, std::to_string(GemsCleared));
  WriteStat(10, 15, std::to_string(Level));
  if (BestChain >= 2)
    WriteStat(13, 15, "x" + std::to_string(BestChain));
  else
    WriteStat(13, 8, "-");
  const int32_t count = Board.PieceCount;
  const int32_t left = count - ColumnsDropped;
  WriteStat(16, 15, std::to_string(left) + " of " + std::to_string(count));
  int32_t filled = count > 0 ? int32_t((int64_t(left) * 20 + count - 1) / count) : 0;
  filled = filled < 0 ? 0 : filled > StatsWidth ? StatsWidth : filled;
  WriteAt(StatsCol, 17, 13, CharStr('\xFE', filled));
  WriteAt(StatsCol + filled, 17, 8, CharStr('\xFA', StatsWidth - filled));
  if (PlayedAhead)
    WriteStat(20, 8, "Sealed until " + ShortDateText(Board.Date));
  else
    WriteStat(20, 14, "#" + std::to_string(CurrentRank()) + " of " +
                          std::to_string(ScoresToBeat.size() + 1));
  if (BoardHasFlash) {
    WriteAt(PanelCol, 18, 3, "FLASH GEM");
    if (FlashCleared)
      WriteAt(PanelCol, 19, 10, PadRight("Cleared! +" + Thousands(3000), MessageWidth));
    else
      WriteAt(PanelCol, 19, 15, PadRight("Still buried", MessageWidth));
  }
}

void DrawNextPiece(int32_t x, int32_t y, int32_t index) {
  const bool none = index < 0 || index >= Board.PieceCount || index >= MaxPieces;
  for (int32_t k = 0; k < 3; ++k) {
    if (none)
      WriteAt(x, y + k, 7, "   ");
    else
      DrawGem(x, y + k, Board.Pieces[size_t(index)][size_t(k)]);
  }
}

void DrawNextBox(bool blank) {
  DrawNextPiece(60, 4, blank ? -1 : NextIndex);
  DrawNextPiece(66, 4, blank ? -1 : NextIndex + 1);
}

void ShowGameMessage(const std::string& title, const std::string& line, uint8_t titleAttr) {
  WriteAt(PanelCol, 14, titleAttr, PadRight(title, MessageWidth));
  WriteAt(PanelCol, 15, 15, PadRight(line, MessageWidth));
  MessageShown = true;
  MessageUntil = NowMs() + MessageMs;
}

void ClearGameMessage() {
  WriteAt(PanelCol, 14, 7, CharStr(' ', MessageWidth));
  WriteAt(PanelCol, 15, 7, CharStr(' ', MessageWidth));
  MessageShown = false;
}

void DrawWellOverlay(const std::string& title, const std::string& line) {
  const int32_t width = 3 * WellCols;
  for (int32_t row = 5; row <= 17; ++row) WriteAt(WellLeft, row, 8, CharStr('\xB0', width));
  for (int32_t row = 2; row <= 4; ++row) WriteAt(WellLeft, row, 7, CharStr(' ', width));
  WriteAt(WellLeft, 10, 15, CharStr(' ', width));
  WriteAt(WellLeft, 11, 15, CenterText(title, width));
  WriteAt(WellLeft, 12, 7, CenterText(line, width));
  WriteAt(WellLeft, 13, 15, CharStr(' ', width));
  DrawNextBox(true);
  InvalidateWell();
}

}  // namespace vexil
