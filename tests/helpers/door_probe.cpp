// A small door for the end-to-end tests: a BBS starts it as it starts the game (a drop file or
// -N/-S, the caller's socket inherited); it draws one screen through the game's screen layer
// and shows every key code the game's key reader gives, until the visit ends the way the door
// kit ends it. -Q makes a lost carrier end the visit at once instead of after the door kit's
// message, so a test can time the once-a-second check itself.
#include <cstdint>
#include <string>

#include "door/door.h"
#include "door/gamescreen.h"
#include "door/start.h"
#include "platform/process.h"
#include "platform/start.h"

using namespace vexil;

namespace {

constexpr int32_t kCountRow = 8;
constexpr int32_t kLogTop = 10;   // the key log: rows 10 to 21, inside the box
constexpr int32_t kLogRows = 12;

void ShowKeyCount(int32_t count) {
  WriteAt(3, kCountRow, 0x0A, PadRight("Keys read: " + std::to_string(count), 20));
}

void DrawProbeScreen() {
  const std::string dot = "  \xFA  ";
  ClearScreen();
  ShowCursor(false);
  DrawBox(1, 1, 80, 22, 0x09, "Door probe", 0x0E);
  WriteCentered(3, 0x0F, "VEXILLO DOOR PROBE");
  WriteAt(3, 5, 0x07, "Caller: " + DropInfo.DisplayAlias);
  WriteAt(3, 6, 0x07,
          "Node: " + std::to_string(DropInfo.Node) + dot + "Comm: " +
              std::to_string(DropInfo.ComType) + " on " + std::to_string(DropInfo.ComNum) + dot +
              (DoorIsLocal() ? "local" : "remote"));
  // Byte 255 must reach the caller doubled, or telnet would eat it.
  WriteAt(3, 7, 0x07, "Byte 255: [\xFF]");
  ShowKeyCount(0);
  StatusLine(24, 0x1F, "Vexillo door probe", "Press keys", "Hang up to end");
}

void LogKey(int32_t number, int32_t code) {
  const int32_t row = kLogTop + (number - 1) % kLogRows;
  std::string text = std::to_string(number);
  text = "#" + std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text + " KEY " +
         std::to_string(code);
  WriteAt(3, row, 0x0B, PadRight(text, 20));
  ShowKeyCount(number);
}

}  // namespace

int main(int argc, char** argv) {
  return RunProgram(argc, argv, [] {
    StartPlatform();
    StartDoor();

    ProgName = "Vexil door probe";
    OnCLP = [](char letter, const std::string&) {
      if (letter == 'Q') OnCarrierLost = [] { Halt(0); };
    };
    DoorStartup();
    // As the game does: from here on colour comes from the screen layer alone.
    Session.PipeCodes = false;

    DrawProbeScreen();
    for (int32_t count = 1;; ++count) {
      LogKey(count, WaitKey());
    }
  });
}
