// The rules engine and the game loop: gravity and the lock delay on the millisecond clock, the
// caller's keys, placing a column, lines of three or more, chains, the Magic Jewel, the Flash
// gem, the well-emptied bonus, levels and the score, pause and quit, and the score record
// rewritten after every placed column.
#pragma once

#include <array>
#include <cstdint>

#include "engine/deal.h"

namespace vexil {

// The gravity interval in ms by level 1..15 (element 0 unused).
extern const std::array<int32_t, 16> FallDelay;
constexpr int32_t LockDelayMs = 500;
constexpr int32_t MaxLockResets = 12;
constexpr int32_t TickMs = 8;

// One byte per well cell, row by row like TField; nonzero for a marked cell.
using TMark = std::array<uint8_t, WellRows * WellCols>;

// Takes the next column of the day; ends the game when there is none (1) or it does not fit
// where it spawns (2).
void NextPiece();
void ResetLockDelay();
void MovePiece(int32_t dx);
void CyclePiece(bool forward);
void SoftDrop();
void HardDrop();
// Places the column, resolves what it clears, spawns the next one and banks the record.
void LockPiece();
// Every clear, chain, bonus and the message of one placed column; jewelColour is the colour a
// Magic Jewel landed on (0 for none).
void ResolveDrop(uint8_t jewelColour);
// Marks every line of three or more of one colour; gives the number of marked cells.
int32_t FindMatches(TMark& mark);
void FlashMarked(const TMark& mark);
// Empties the marked cells; true when the Flash gem was among them.
bool RemoveMarked(const TMark& mark);
void SettleGems();
void AddClearPoints(int32_t gems, int32_t step, int32_t& dropPoints);
bool WellEmpty();
bool SpawnZoneUsed();
void UpdateLevel();
// The pause box, or the quit question (true when the caller confirms). The time it shows
// counts neither for gravity, the lock delay, the message nor the seconds played.
bool PauseOrQuit(bool quit);
void HandleGameKey(int32_t key);
// Runs on 8 ms ticks until EndState is not 0.
void GameLoop();
void FillScoreRecord(uint8_t result);
// FillScoreRecord, then GameRec rewritten in place in vexil.dat; false when it was not written.
// A failure after a column waits for the next column's rewrite; the final one is reported.
bool SaveGameProgress(uint8_t result);
// Banks a game that the end of the visit interrupts as quit.
void SaveQuitIfPending();

}  // namespace vexil
