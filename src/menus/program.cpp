#include "menus/program.h"

#include <string>
#include <vector>

#include "door/gamescreen.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/scores.h"
#include "league/exchange.h"
#include "menus/mainmenu.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"
#include "play/keys.h"
#include "play/rules.h"

namespace vexil {

const char* const ProgramName = "Vexil 2026.10.31.2";

std::string NameOverride;
TDoorProc SavedLocalLogin;
TDoorProc SavedCarrierLost;
TDoorProc SavedIdleTimeout;
TDoorProc SavedTimeExpired;

namespace {

constexpr int32_t FarewellPauseMs = 900;

void CallSaved(const TDoorProc& hook) {
  if (TDoorProc call = hook) call();
}

std::string PlayerName() {
  std::string name(TrimControls(DropInfo.DisplayAlias));
  if (name.empty()) name = "Node " + std::to_string(DropInfo.Node) + " caller";
  if (name.size() > size_t(MaxNameLength)) name.resize(size_t(MaxNameLength));
  return name;
}

[[noreturn]] void RefuseNonAnsi() {
  DoorCrLf();
  DoorWriteLn("  Vexillo needs ANSI graphics.  Turn ANSI on and come back!");
  DoorCrLf();
  DoorWrite("  Press a key...");
  WaitKey();
  Halt(0);
}

// Without its configuration the door must not deal or bank anything: a board dealt from a seed
// that cannot be saved would differ from node to node and visit to visit. Nor without its scores,
// when they cannot be held. The caller is told to tell the sysop; the sysop's console gets what
// could not be loaded, the file and the reason.
[[noreturn]] void RefuseToStart(const std::string& what, const std::string& failure) {
  ClearScreen();
  ShowCursor(false);
  WriteCentered(10, 12, "Sorry - Vexillo is not set up right on this BBS.");
  WriteCentered(12, 15, "Please tell the sysop.");
  WriteCentered(14, 7, "Press any key");
  FlushOut();
  ConsoleGotoXY(1, 17);
  ConsoleSetTextAttr(7);
  ConsoleWrite("  Vexillo cannot start: " + what + " could not be loaded.\r\n  " + failure +
               "\r\n");
  ConsoleFlush();
  WaitKey();
  Halt(0);
}

// Once, at start-up, and on the local console only: what of vexil.ini was not taken as written,
// and what the door cannot save here. The caller sees none of it (the paths are the server's).
void TellSysop() {
  std::vector<std::string> lines = ConfigNotes;
  for (const std::string& note : TakeLockNotes()) lines.push_back(note);
  const std::vector<std::string> problems = DataWriteProblems();
  if (!problems.empty()) {
    lines.push_back("Vexillo cannot save scores or key sets here:");
    for (const std::string& problem : problems) lines.push_back("  " + problem);
  }
  if (lines.empty()) return;
  ConsoleSetTextAttr(7);
  for (const std::string& line : lines) ConsoleWrite("  " + line + "\r\n");
  ConsoleFlush();
}

void CheckInWithLeague() {
  LoadScores();
  if (!LeagueSyncDue()) return;
  ClearScreen();
  WriteCentered(12, 8, "Checking in with the league...");
  FlushOut();
  SyncWithLeague(false);
}

void Farewell() {
  ClearScreen();
  WriteCentered(11, 15, "Thanks for playing Vexillo.");
  WriteCentered(13, 8, "A new board drops every midnight.");
  GotoXY(1, 23);
  SetAttr(7);
  ShowCursor(true);
  FlushOut();
  Pause(FarewellPauseMs);
}

// The idle limit and the time allowed end the visit alike.
[[noreturn]] void EndWithMessage(const TDoorProc& saved) {
  SaveQuitIfPending();
  ShowCursor(true);
  FlushOut();
  CallSaved(saved);
  Halt(0);
}

}  // namespace

void InitProgram() {
  NameOverride.clear();
  SavedLocalLogin = nullptr;
  SavedCarrierLost = nullptr;
  SavedIdleTimeout = nullptr;
  SavedTimeExpired = nullptr;
}

void MainProgram() {
  SavedLocalLogin = OnLocalLogin;
  SavedCarrierLost = OnCarrierLost;
  SavedIdleTimeout = OnIdleTimeout;
  SavedTimeExpired = OnTimeExpired;
  OnCLP = HandleOption;
  OnLocalLogin = GameLocalLogin;
  OnCarrierLost = GameCarrierLost;
  OnIdleTimeout = GameIdleTimeout;
  OnTimeExpired = GameTimeExpired;
  // A hang-up or a request to end from outside reaches the door kit as a lost carrier.
  CatchEndSignals();
  ProgName = ProgramName;

  DoorStartup();
  Session.PipeCodes = false;
  CurrentUser = PlayerName();
  if (DropInfo.Emulation != etANSI) RefuseNonAnsi();

  std::string failure;
  if (!LoadConfig(failure)) {
    for (const std::string& note : TakeLockNotes()) failure += "\r\n  " + note;
    RefuseToStart("its configuration", failure);
  }
  TellSysop();
  if (!ScoreFileFits(failure)) RefuseToStart("the scores", failure);
  LoadKeys();
  if (LeagueConfigured()) CheckInWithLeague();

  MainMenu();
  Farewell();
}

void HandleOption(char letter, const std::string& value) {
  switch (letter) {
    case 'P': {
      std::string name = value;
      for (char& c : name)
        if (c == '_') c = ' ';
      NameOverride = std::string(TrimControls(name));
      break;
    }
    case 'T': {
      const int32_t date = NumberOr(value, 0);
      if (IsValidYMD(date)) TestToday = date;
      break;
    }
    case 'U': Utf8Local = true; break;
    default: break;
  }
}

void GameLocalLogin() {
  if (!NameOverride.empty()) {
    DropInfo.RealName = NameOverride;
    DropInfo.Alias = NameOverride;
    return;
  }
  CallSaved(SavedLocalLogin);
}

void GameCarrierLost() {
  SaveQuitIfPending();
  CallSaved(SavedCarrierLost);
  Halt(0);
}

void GameIdleTimeout() { EndWithMessage(SavedIdleTimeout); }
void GameTimeExpired() { EndWithMessage(SavedTimeExpired); }

}  // namespace vexil
