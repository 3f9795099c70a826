// A door for the end-to-end tests of play: a BBS starts it as it starts the game (a drop file or
// -N/-S, the caller's socket inherited); it plays one board with PlayBoard and ends. The end of a
// visit banks a game in progress as quit before the door kit's own handling, as the program does.
//   play_door [door options] -H<data directory> [-B<board date>] [-T<today>] [-C<columns>]
// The board date defaults to today; -T moves today as the program's -T does; the BBS's boards
// are classic boards of -C columns (20 when not given) dealt from a fixed seed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/door.h"
#include "door/start.h"
#include "engine/config.h"
#include "engine/dates.h"
#include "engine/start.h"
#include "league/lineconn.h"
#include "league/start.h"
#include "platform/process.h"
#include "platform/start.h"
#include "play/gameflow.h"
#include "play/keys.h"
#include "play/rules.h"
#include "play/start.h"

using namespace vexil;

namespace {

// Banks the game before the door kit's handler ends the visit.
TDoorProc BankFirst(TDoorProc then) {
  return [then] {
    SaveQuitIfPending();
    if (then) then();
  };
}

}  // namespace

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    StartPlatform();
    StartEngine();
    StartDoor();
    StartLeague();
    StartPlay();

    int32_t board = 0;
    std::string home = ".";
    int32_t columns = 20;
    ProgName = "Vexil play door";
    OnCLP = [&](char letter, const std::string& value) {
      switch (letter) {
        case 'B': board = std::atoi(value.c_str()); break;
        case 'T': TestToday = std::atoi(value.c_str()); break;
        case 'H': home = value; break;
        case 'C': columns = std::atoi(value.c_str()); break;
        default: break;
      }
    };
    OnCarrierLost = BankFirst(OnCarrierLost);
    OnIdleTimeout = BankFirst(OnIdleTimeout);
    OnTimeExpired = BankFirst(OnTimeExpired);
    DoorStartup();
    Session.PipeCodes = false;

    HomeDir = home.empty() || home.back() == '/' || home.back() == '\\' ? home : home + "/";
    BoardSeed = 4242;
    PiecesPerDay = columns;
    SpecialBoards = false;
    if (board == 0) board = Today();
    StartDate = board;
    CurrentUser = std::string(TrimControls(DropInfo.DisplayAlias).substr(0, 30));
    if (CurrentUser.empty()) CurrentUser = "Node " + std::to_string(DropInfo.Node) + " caller";
    LoadKeys();
    PlayBoard(board);
  });
}
