// Temporary: stands in for the game flow and the keys editor of the play layer until those
// modules land; this file goes when they do. No screens here: a board cannot be played yet.
#include "engine/daystate.h"
#include "engine/scores.h"
#include "play/gameflow.h"
#include "play/keyeditor.h"

namespace vexil {

bool PlayBoard(int32_t date) {
  LoadScores();
  (void)CanPlay(date);
  return false;
}

bool PreviewBoard(int32_t) { return false; }
void WellFullAnimation() {}
void ResultsScreen(int32_t, int32_t, int32_t, int32_t) {}
void ResultRow(const std::string&, const std::string&, uint8_t) {}
void KeysScreen() {}

}  // namespace vexil
