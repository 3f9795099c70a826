/*
 * Draws the play screen. DrawPlayScreen paints the static frame and resets every cache. RedrawWell
 * builds a frame of display codes from Well plus the falling piece and its ghost. It sends only
 * the cells, and within a cell only the characters, that differ from WellCache. The statistics
 * lines and the NEXT box likewise skip output that StatsShown or NextShown say is already on
 * screen. Display codes are 0 for empty and 1..6 for gems, plus ranges above dcGhost, dcJewel and
 * dcFlashLit and the single clear and well-full codes. CellLook turns each code into a
 * three-character look.
 */
#include "play/playscreen.h"

#include <utility>

#include "door/gamescreen.h"
#include "door/strutil.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "platform/clock.h"
#include "play/keys.h"
#include "play/playstate.h"

namespace vexil {

// Indexed by gem 1..6; entry 0 is the blank.
const std::array<char, 7> GemGlyphs = {' ', '\xFE', '*', '\xF0', '\xE9', '+', 'x'};
const std::array<uint8_t, 7> GemBackColours = {0, 4, 6, 2, 1, 5, 3};
const std::array<uint8_t, 7> GemBrightColours = {0, 12, 14, 10, 9, 13, 11};

// The display code last drawn in each well cell; dcUndrawn forces that cell to be repainted.
std::array<uint8_t, WellRows * WellCols> WellCache;

namespace {

// Well column c starts at screen column 32 + 3c, since each cell is three characters wide.
constexpr int32_t WellLeft = 32;  // screen column of well column 0
constexpr int32_t WellTop = 2;    // screen row of well row 0
// Rows 0..2 are the spawn area; empty cells there are drawn fully blank, not dotted.
constexpr int32_t SpawnRows = 3;
constexpr int32_t StatsCol = 5;
constexpr int32_t StatsWidth = 20;
constexpr int32_t PanelCol = 56;
constexpr int32_t MessageWidth = 23;
constexpr int64_t MessageMs = 2200;

// Three characters and their attributes: the look of a gem or a well cell.
struct TLook {
  char ch[3];
  uint8_t attr[3];
};

TLook Plain(uint8_t attr, char a, char b, char c) { return {{a, b, c}, {attr, attr, attr}}; }

// A bright half block each side of a glyph on a back colour.
TLook Framed(uint8_t sides, char glyph, uint8_t glyphAttr) {
  return {{'\xDE', glyph, '\xDD'}, {sides, glyphAttr, sides}};
}

TLook GemLook(uint8_t gem) {
  const uint8_t g = gem & 0x7F;
  if (g >= 1 && g <= 6)
    return Framed(GemBrightColours[g], GemGlyphs[g], uint8_t(GemBackColours[g] * 16 + 15));
  if (g == MagicJewel) return Framed(15, '\xE8', 0x5F);
  return Plain(7, ' ', ' ', ' ');
}

TLook CellLook(int32_t row, uint8_t code) {
  if (code == 0) return row < SpawnRows ? Plain(7, ' ', ' ', ' ') : Plain(8, ' ', '\xFA', ' ');
  if (code <= 6) return GemLook(code);
  // A ghost cell draws the gem in its back colour on black, with no frame.
  if (code > dcGhost && code <= dcGhost + 6)
    return Plain(GemBackColours[code - dcGhost], ' ', '\xFE', ' ');
  if (code > dcJewel && code <= dcJewel + 6)
    return Framed(15, '\xE8', uint8_t(GemBackColours[code - dcJewel] * 16 + 15));
  // The lit flash phase and the first clear phase share one look.
  if ((code > dcFlashLit && code <= dcFlashLit + 6) || code == dcClearFirst)
    return Framed(15, '*', 0x7F);
  if (code == dcClearSecond) return Plain(14, '\xFA', '*', '\xFA');
  if (code == dcWellFull) return Plain(8, '\xB1', '\xB1', '\xB1');
  return Plain(7, ' ', ' ', ' ');
}

// Characters from..to of a look, from where the cursor stands.
void PutLook(const TLook& look, int32_t from = 0, int32_t to = 2) {
  for (int32_t k = from; k <= to; ++k) {
    SetAttr(look.attr[k]);
    OutBuf += look.ch[k];
  }
}

bool SameChar(const TLook& a, const TLook& b, int32_t k) {
  return a.ch[k] == b.ch[k] && a.attr[k] == b.attr[k];
}

// Gem k of the board's column index; 0 (drawn as three blanks) when the day has no such column.
uint8_t GemOfPiece(int32_t index, int32_t k) {
  // Guarded against both the day's PieceCount and the array's MaxPieces.
  if (index < 0 || index >= Board.PieceCount || index >= MaxPieces) return 0;
  return Board.Pieces[size_t(index)][size_t(k)];
}

void GotoCell(int32_t row, int32_t col) { GotoXY(WellLeft + 3 * col, WellTop + row); }

// What the statistics lines show now (attribute and text, by screen row; the right panel's
// after the left's), and the gems of the NEXT box's two places (0 for a blank): a redraw sends
// only what changed. Both are forgotten when the play screen is drawn afresh.
constexpr int32_t ScreenRows = 25;
std::array<std::string, 2 * ScreenRows> StatsShown;
std::array<uint8_t, 6> NextShown;
constexpr uint8_t NextUnknown = 0xFF;

void ForgetShown() {
  StatsShown.fill(std::string());
  NextShown.fill(NextUnknown);
}

// True when the line already shows `now`; otherwise notes that it is about to.
bool StatShowing(int32_t x, int32_t y, std::string now) {
  // Row y of the left column uses slot y; a line at PanelCol or right of it uses slot y + 25.
  std::string& shown = StatsShown[size_t(y + (x >= PanelCol ? ScreenRows : 0))];
  if (shown == now) return true;
  shown = std::move(now);
  return false;
}

void WriteStatAt(int32_t x, int32_t y, uint8_t attr, const std::string& text) {
  // The attribute is part of the compared text, so a colour change alone still rewrites the line.
  if (!StatShowing(x, y, char(attr) + text)) WriteAt(x, y, attr, text);
}

void WriteStat(int32_t row, uint8_t attr, const std::string& text) {
  WriteStatAt(StatsCol, row, attr, PadRight(text, StatsWidth));
}

}  // namespace

void InitPlayScreen() {
  WellCache.fill(dcUndrawn);
  ForgetShown();
}

void DrawGem(int32_t x, int32_t y, uint8_t gem) {
  GotoXY(x, y);
  PutLook(GemLook(gem));
}

void DrawPreviewCell(int32_t x, int32_t y, uint8_t cell) {
  const uint8_t g = cell & 0x7F;
  if ((cell & FlashBit) != 0)
    WriteAt(x, y, 15, "*");
  else if (g >= 1 && g <= 6)
    WriteAt(x, y, GemBrightColours[g], "\xFE");
  else
    WriteAt(x, y, 8, "\xFA");
}

// Counts n-millisecond ticks: at NowMs 10,000 with n = 250, the phase is 40. The modulo keeps it
// within int32.
int32_t TickPhase(int32_t n) { return int32_t(NowMs() / n % 1000000); }

void DrawWellCell(int32_t row, int32_t col, uint8_t code) {
  GotoCell(row, col);
  PutLook(CellLook(row, code));
  WellCache[size_t(row * WellCols + col)] = code;
}

void InvalidateWell() { WellCache.fill(dcUndrawn); }

uint8_t CellDisplayCode(uint8_t cell) {
  if (cell == 0) return 0;
  // A flash cell shows lit on one tick in three and otherwise shows its plain gem from the low
  // four bits.
  if ((cell & FlashBit) != 0 && TickPhase(FlashPhaseMs) % 3 == 0)
    return uint8_t((cell & 15) + dcFlashLit);
  return uint8_t(cell & 15);
}

void RedrawWell() {
  std::array<uint8_t, WellRows * WellCols> frame;
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = CellDisplayCode(Well[i]);
  if (PieceActive) {
    auto put = [&](int32_t row, uint8_t code) {
      // Rows above the well, which are negative while a piece enters, are dropped.
      if (row >= 0 && row < WellRows) frame[size_t(row * WellCols + PieceCol)] = code;
    };
    if (GhostOn && !PieceIsJewel) {
      int32_t landing = PieceRow;
      while (PieceFits(PieceCol, landing + 1)) ++landing;
      if (landing > PieceRow) {
        for (int32_t j = 0; j < 3; ++j) {
          // PieceRow is the bottom gem: a landing row of 15 puts the ghost on rows 13, 14 and 15.
          const int32_t row = landing - 2 + j;
          if (row >= SpawnRows) put(row, uint8_t(Piece[size_t(j)] + dcGhost));
        }
      }
    }
    const int32_t phase = PieceIsJewel ? TickPhase(JewelStepMs) : 0;
    for (int32_t j = 0; j < 3; ++j) {
      // Each Jewel gem steps through the six jewel colours, offset by its place j, and advances
      // once every JewelStepMs.
      const uint8_t code =
          PieceIsJewel ? uint8_t(dcJewel + 1 + (phase + j) % 6) : Piece[size_t(j)];
      put(PieceRow - 2 + j, code);
    }
  }
  // Where the cursor stands after the last character written here (0: not known).
  int32_t cursorX = 0, cursorY = 0;
  for (int32_t row = 0; row < WellRows; ++row) {
    for (int32_t col = 0; col < WellCols; ++col) {
      const size_t i = size_t(row * WellCols + col);
      if (frame[i] == WellCache[i]) continue;
      const TLook look = CellLook(row, frame[i]);
      // Of a cell drawn before, only the characters that look different are sent (the Magic
      // Jewel's colour steps change its middle one).
      int32_t from = 0, to = 2;
      // A cell never drawn gets all three characters.
      if (WellCache[i] != dcUndrawn) {
        const TLook was = CellLook(row, WellCache[i]);
        while (from <= 2 && SameChar(look, was, from)) ++from;
        while (to > from && SameChar(look, was, to)) --to;
      }
      WellCache[i] = frame[i];
      // The code changed but the look did not, so only the cache is updated.
      if (from > 2) continue;
      const int32_t x = WellLeft + 3 * col + from;
      const int32_t y = WellTop + row;
      // Skips GotoXY when the previous write left the cursor here: writing columns 32..34 leaves x
      // = 35, the next cell's start.
      if (x != cursorX || y != cursorY) GotoXY(x, y);
      PutLook(look, from, to);
      cursorX = x + to - from + 1;
      cursorY = y;
    }
  }
}

int32_t CurrentRank() {
  // Counts only strictly higher scores, so with {900, 500, 500} and a Score of 500 the rank is 2.
  int32_t rank = 1;
  for (int32_t s : ScoresToBeat)
    if (s > Score) ++rank;
  return rank;
}

void DrawScore() { WriteStat(4, 15, Thousands(Score)); }

void DrawGameStats() {
  DrawScore();
  WriteStat(7, 15, std::to_string(GemsCleared));
  WriteStat(10, 15, std::to_string(Level));
  if (BestChain >= 2)
    // Appended: gcc 12 at -O3 wrongly warns about a short literal put in front of a string.
    WriteStat(13, 15, std::string("x").append(std::to_string(BestChain)));
  else
    WriteStat(13, 8, "-");
  const int32_t count = Board.PieceCount;
  const int32_t left = count - ColumnsDropped;
  WriteStat(16, 15, std::to_string(left) + " of " + std::to_string(count));
  // The bar rounds up: 7 left of 30 gives (140 + 29) / 30 = 5 filled out of 20.
  int32_t filled = count > 0 ? int32_t((int64_t(left) * 20 + count - 1) / count) : 0;
  filled = filled < 0 ? 0 : filled > StatsWidth ? StatsWidth : filled;
  // Keyed on the fill count, so the bar is rewritten only when its length changes.
  if (!StatShowing(StatsCol, 17, std::to_string(filled))) {
    WriteAt(StatsCol, 17, 13, CharStr('\xFE', filled));
    WriteAt(StatsCol + filled, 17, 8, CharStr('\xFA', StatsWidth - filled));
  }
  if (PlayedAhead)
    WriteStat(20, 8, "Sealed until " + ShortDateText(Board.Date));
  else
    WriteStat(20, 14, std::string("#").append(std::to_string(CurrentRank())) + " of " +
                          std::to_string(ScoresToBeat.size() + 1));
  if (BoardHasFlash) {
    WriteStatAt(PanelCol, 18, 3, "FLASH GEM");
    if (FlashCleared)
      WriteStatAt(PanelCol, 19, 10, PadRight("Cleared! +" + Thousands(3000), MessageWidth));
    else
      WriteStatAt(PanelCol, 19, 15, PadRight("Still buried", MessageWidth));
  }
}

void DrawNextPiece(int32_t x, int32_t y, int32_t index) {
  for (int32_t k = 0; k < 3; ++k) DrawGem(x, y + k, GemOfPiece(index, k));
}

void DrawNextBox(bool blank) {
  for (int32_t place = 0; place < 2; ++place) {
    for (int32_t k = 0; k < 3; ++k) {
      const uint8_t gem = blank ? 0 : GemOfPiece(NextIndex + place, k);
      uint8_t& shown = NextShown[size_t(place * 3 + k)];
      // ForgetShown sets each place to NextUnknown, which differs from a blank 0, so a freshly
      // drawn box gets its gems.
      if (gem == shown) continue;
      shown = gem;
      // The two places sit at columns 60 and 66, on rows 4..6.
      DrawGem(60 + 6 * place, 4 + k, gem);
    }
  }
}

void ShowGameMessage(const std::string& title, const std::string& line, uint8_t titleAttr) {
  WriteAt(PanelCol, 14, titleAttr, PadRight(title, MessageWidth));
  WriteAt(PanelCol, 15, 15, PadRight(line, MessageWidth));
  MessageShown = true;
  // This only arms MessageShown and MessageUntil, 2.2 s ahead; ClearGameMessage is what erases the
  // message.
  MessageUntil = NowMs() + MessageMs;
}

void ClearGameMessage() {
  WriteAt(PanelCol, 14, 7, CharStr(' ', MessageWidth));
  WriteAt(PanelCol, 15, 7, CharStr(' ', MessageWidth));
  MessageShown = false;
}

void DrawKeyLegend() {
  const std::string legend = FirstKeyName(0) + "/" + FirstKeyName(1) + " Move  " +
                             FirstKeyName(2) + " Cycle  " + FirstKeyName(4) + " Soft  " +
                             FirstKeyName(5) + " Drop  " + FirstKeyName(6) + " Ghost  " +
                             FirstKeyName(7) + " Pause  " + FirstKeyName(8) + " Quit";
  // The legend is cut to 77 characters to fit the status line.
  StatusLine(24, 0x17, "", legend.substr(0, 77), "");
}

void DrawPlayScreen() {
  ClearScreen();
  // ClearScreen blanked everything, so the cached lines and NEXT gems are forgotten;
  // InvalidateWell does the same for the well at the end.
  ForgetShown();
  StatusLine(1, 0x1F, "Vexillo",
             LongDateText(Board.Date) + "  \xFA  " + BoardKindNames[Board.Kind],
             PrintableName(CurrentUser));
  for (int32_t row = 5; row <= 17; ++row) {
    WriteAt(30, row, 8, "\xB2\xB2");
    WriteAt(50, row, 8, "\xB2\xB2");
  }
  WriteAt(30, 18, 8, CharStr('\xB2', 22));
  WriteAt(30, 4, 8, "\xDC\xDC");
  WriteAt(50, 4, 8, "\xDC\xDC");
  WriteAt(StatsCol, 3, 3, "SCORE");
  WriteAt(StatsCol, 6, 3, "GEMS");
  WriteAt(StatsCol, 9, 3, "LEVEL");
  WriteAt(StatsCol, 12, 3, "BEST CHAIN");
  WriteAt(StatsCol, 15, 3, "COLUMNS LEFT");
  WriteAt(StatsCol, 19, 3, "RANK ON THIS BOARD");
  DrawBox(PanelCol, 3, 18, 5, 3, "NEXT", 11);
  for (int32_t row = 4; row <= 6; ++row) WriteAt(65, row, 8, "\xFA");
  WriteAt(PanelCol, 9, 3, "SCORE TO BEAT");
  if (PlayedAhead) {
    WriteAt(PanelCol, 10, 8, "Sealed until " + ShortDateText(Board.Date));
  } else if (!ScoresToBeat.empty()) {
    WriteAt(PanelCol, 10, 15, PadRight(PrintableName(LeaderName), MessageWidth));
    WriteAt(PanelCol, 11, 14, Thousands(ScoresToBeat[0]));
    if (!LeaderBBSName.empty()) WriteAt(PanelCol, 12, 8, PrintableName(LeaderBBSName));
  } else {
    WriteAt(PanelCol, 10, 8, "You are first in!");
  }
  if (Board.Kind == bkRush) {
    WriteAt(PanelCol, 21, 12, "RUSH DAY");
    WriteAt(PanelCol, 22, 8, "Starts at level " + std::to_string(Board.StartLevel));
  }
  DrawKeyLegend();
  InvalidateWell();
}

void DrawWellOverlay(const std::string& title, const std::string& line) {
  const int32_t width = 3 * WellCols;
  // The overlay covers the well's rows. InvalidateWell makes the next RedrawWell paint every cell
  // back over it.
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
