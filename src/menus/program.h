// The program's body: the order in which a caller's visit comes up and goes down. It hooks the
// game into the door kit (its options, its local login, the banking of a game before any end of
// the visit the door kit forces), starts the door kit, settles the player's name, turns away a
// terminal without ANSI, loads the configuration and the caller's keys, checks in with the
// league, runs the main menu and says goodbye.
#pragma once

#include <string>

#include "door/door.h"

namespace vexil {

// The name on the door kit's local status bar.
extern const char* const ProgramName;

// The name given with -P ("_" for blanks, trimmed); empty when none.
extern std::string NameOverride;
// The door kit's hooks as they stood before the program installed its own.
extern TDoorProc SavedLocalLogin;
extern TDoorProc SavedCarrierLost;
extern TDoorProc SavedIdleTimeout;
extern TDoorProc SavedTimeExpired;

void InitProgram();

// The whole visit. Every layer's start-up has run before it.
void MainProgram();
// The program's options, as the door kit hands them over: -P<name>, -T<YYYYMMDD>, -U.
void HandleOption(char letter, const std::string& value);
void GameLocalLogin();
// The end-of-visit handlers: a game in progress is banked as quit, then the door kit's own
// handling, and the program ends with exit code 0.
void GameCarrierLost();
void GameIdleTimeout();
void GameTimeExpired();

}  // namespace vexil
