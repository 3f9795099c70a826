// The board preview, the game flow from the preview to the banked record, and the results
// screen.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// The whole flow for one board date; true when a game was started (its record created).
bool PlayBoard(int32_t date);
// The board preview; true when the caller drops in.
bool PreviewBoard(int32_t date);
void WellFullAnimation();
void ResultsScreen(int32_t playScore, int32_t finishBonus, int32_t rowsBonus, int32_t emptyRows);
void ResultRow(const std::string& label, const std::string& value, uint8_t attr);

}  // namespace vexil
