// The scoreboard screen: seven tabs of tables on one scrollable screen, and in a league the
// league/local switch and BBS against BBS.
#pragma once

#include <cstdint>
#include <string>

namespace vexil {

// The screen's state for one visit; Scoreboards sets it up on entry.
struct TScoreboardState {
  int32_t Tab = 0;           // 0 Day, 1 Winners, 2 Month, 3 Champs, 4 All-Time, 5 Top Days, 6 Records
  int32_t Day = 0;           // board date of the Day tab
  int32_t CurrentMonth = 0;  // today's month (YYYYMM), the latest that can be shown
  int32_t FirstDate = 0;     // the earliest date that can be shown
  int32_t FirstMonth = 0;
  int32_t Month = 0;         // month of the Winners and Month tabs and of BBS against BBS
  int32_t TopKind = 0;       // board kind of Top Days, 0 to 4
  int32_t RecordsKind = -1;  // board kind of Records, -1 for every board
  bool BbsMode = false;      // BBS against BBS instead of a tab
  int32_t TopLine = 0;       // the first list line in the window
  int32_t FirstRow = 8;      // where the window starts and how many lines it holds
  int32_t Rows = 14;
  bool BuildPending = true;
  bool RedrawPending = true;
  // The scores were loaded for the build that is pending (on entering the screen), which then
  // need not load them again.
  bool LoadedForBuild = false;
};
extern TScoreboardState SbScreen;

void InitScoreboard();
// Runs the screen until the caller leaves it. tab 0 to 6 (else Day); day 0 for today.
void Scoreboards(int32_t tab, int32_t day);
// Moves the shown month by step (-1 or +1) when the new month lies between the first month and
// the current month.
void StepBoardMonth(int32_t step);
// The option hints of row 3, the second ending in column 78; the first may be empty.
void DrawOptionLine(const std::string& firstKey, const std::string& firstText,
                    const std::string& secondKey, const std::string& secondText);

}  // namespace vexil
