// The play screen: the well drawn cell by cell from display codes (only the cells that changed),
// the falling column with its landing ghost, the Flash gem's blink and the Magic Jewel's colours,
// the statistics panels, the NEXT box, the two message lines and the pause and quit box.
// Everything goes into the screen layer's output buffer; nothing here flushes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/deal.h"

namespace vexil {

// Indexed by gem value 1..6 (element 0 unused).
extern const std::array<char, 7> GemGlyphs;
extern const std::array<uint8_t, 7> GemBackColours;
extern const std::array<uint8_t, 7> GemBrightColours;

// Display codes of well cells beyond the plain gems 1..6.
constexpr uint8_t dcGhost = 10;         // + gem: where the column would land
constexpr uint8_t dcJewel = 20;         // + colour phase 1..6: a falling Magic Jewel
constexpr uint8_t dcFlashLit = 30;      // + gem: the Flash gem lit
constexpr uint8_t dcClearFirst = 100;   // first frame of a clearing gem
constexpr uint8_t dcClearSecond = 101;  // second frame of a clearing gem
constexpr uint8_t dcWellFull = 102;     // gem of a full well
constexpr uint8_t dcUndrawn = 0xFF;     // in WellCache: draw at the next redraw

// The display code last drawn in each well cell, row by row like TField.
extern std::array<uint8_t, WellRows * WellCols> WellCache;

// Program-start values: nothing drawn.
void InitPlayScreen();

// A three-character gem at column x, row y (bit 7 of the gem ignored).
void DrawGem(int32_t x, int32_t y, uint8_t gem);
// A one-character well cell of the board preview at column x, row y.
void DrawPreviewCell(int32_t x, int32_t y, uint8_t cell);
// (NowMs div n) mod 1,000,000: the phase of an animation that steps every n ms.
int32_t TickPhase(int32_t n);
// The steps of the well's animations: the Flash gem's blink and the falling Magic Jewel's
// colours.
constexpr int32_t FlashPhaseMs = 350;
constexpr int32_t JewelStepMs = 110;
// Draws one well cell from a display code and notes it in WellCache.
void DrawWellCell(int32_t row, int32_t col, uint8_t code);
void InvalidateWell();
uint8_t CellDisplayCode(uint8_t cell);
// Draws the well cells (with the falling column and its ghost) whose display code changed.
void RedrawWell();
// 1 + the number of scores to beat greater than the running score.
int32_t CurrentRank();
void DrawGameStats();
// The score on the left panel (row 4), when it shows another.
void DrawScore();
// Column of three gems of Board piece i with its top at column x, row y; blanks when there is
// no such piece.
void DrawNextPiece(int32_t x, int32_t y, int32_t index);
void DrawNextBox(bool blank);
// Shows the two message lines for 2,200 ms (the game loop clears them).
void ShowGameMessage(const std::string& title, const std::string& line, uint8_t titleAttr);
void ClearGameMessage();
// The key legend on row 24, from the caller's first key of each action.
void DrawKeyLegend();
// The fixed frame of the play screen: title, walls, labels, NEXT box, score to beat, the Rush
// notice and the key legend. The statistics, the NEXT box's columns and the well come after.
void DrawPlayScreen();
// The pause or quit box over the well; the next RedrawWell repaints every cell.
void DrawWellOverlay(const std::string& title, const std::string& line);

}  // namespace vexil
