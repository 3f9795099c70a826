// A clean door kit for each test: every module back at its start values, a fake clock that moves
// only when the test (or a wait of the door) moves it, the end of the program caught as an
// exception after the end-of-program chain ran, and on Linux the console on a scripted terminal.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "door/gamescreen.h"
#include "door/sock.h"
#include "door/start.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/start.h"
#include "support/fakeclock.h"
#include "support/loopback.h"
#include "support/scriptedterminal.h"
#include "support/winconsole.h"

namespace vexil {

class TDoorTest : public ::testing::Test {
protected:
  TFakeClock clock;
  TScopedClock scopedClock{clock};
#ifndef _WIN32
  TScriptedTerminal terminal;
#endif

  void SetUp() override {
    clock.SetLocal(2026, 12, 14, 12, 0, 0);
#ifndef _WIN32
    SetTerminalIo(&terminal);  // before the console starts, so it never takes the real terminal
#endif
    ClearExitProcs();
    ClearEnvOverrides();
    SetHaltThrows(true);
    // The program's own start-ups of the layers the door stands on, in the program's order.
    StartPlatform();
    StartDoor();
#ifdef _WIN32
    // wine's terminal console sends a NUL of its own (Ctrl+2, scan code 3) some time after a
    // character key is put into its input: no key of any test.
    OnSysopKey = [](uint8_t scan) { return scan == 3; };
#endif
  }

  void TearDown() override {
    SockClose(false);
    InitSock();
    ClearExitProcs();
    ClearEnvOverrides();
    SetHaltThrows(false);
    SetParams({});
#ifndef _WIN32
    SetTerminalIo(nullptr);
#endif
  }

  // A remote session on the pair's door end, as the door's start-up leaves one.
  void GoRemote(TLoopbackPair& pair) {
    ASSERT_TRUE(pair.Ok());
    DropInfo.ComType = 2;
    DropInfo.ComNum = pair.DoorHandle();
    LocalMode = false;
    SockSetHandle(DropInfo.ComNum);
    LastKey.KeyTime = NowDateTime();
    Session.TimeOn = NowDateTime();
    Session.TimersOn = true;
    Session.LastTick = NowDateTime();
  }

  // The local console's row y as text (what the sysop sees).
  static std::string ConsoleRow(int32_t y) {
    return ConsoleCellsAt(1, y, ConsoleWidth);
  }

  // The whole local console, rows joined by newlines, trailing blanks cut.
  static std::string ConsoleText() {
    std::string text;
    for (int32_t y = 1; y <= ConsoleHeight; ++y) {
      std::string row = ConsoleRow(y);
      row.erase(row.find_last_not_of(' ') + 1);
      text += row + "\n";
    }
    return text;
  }

  // Runs f, which must end the program; gives the exit code (-1 when it returned).
  template <typename F>
  static int32_t EndCode(F f) {
    try {
      f();
    } catch (const TProgramEnded& ended) {
      return ended.code;
    }
    return -1;
  }
};

}  // namespace vexil
