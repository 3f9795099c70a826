// The local ANSI interpreter over arbitrary bytes: it must not crash or hang, and the cursor
// must never leave the text window. The first bytes choose a window and where the input is cut
// in two, since sequences may be split over writes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/ansi.h"
#include "door/attrmirror.h"
#include "platform/console.h"
#include "support/scriptedterminal.h"

using namespace vexil;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TScriptedTerminal terminal;
  static bool started = false;
  if (!started) {
    SetTerminalIo(&terminal);
    InitConsole();
    InitAttrMirror();
    started = true;
  }
  InitAnsi();
  if (size < 5) return 0;
  const int32_t left = 1 + data[0] % 80, top = 1 + data[1] % 25;
  ConsoleSetWindow(1, 1, 80, 25);
  ConsoleSetWindow(left, top, left + data[2] % (81 - left), top + data[3] % (26 - top));
  const size_t cut = data[4] % (size - 4);
  const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5);
  AnsiLocalWrite(text.substr(0, cut));
  AnsiLocalWrite(text.substr(cut));
  ConsoleFlush();
  terminal.Output.clear();

  const TTextWindow w = ConsoleWindow();
  const int32_t x = w.Left + ConsoleWhereX() - 1, y = w.Top + ConsoleWhereY() - 1;
  if (x < w.Left || x > w.Right || y < w.Top || y > w.Bottom) std::abort();
  if (w.Left < 1 || w.Right > 80 || w.Top < 1 || w.Bottom > 25) std::abort();
  if (AnsiParams.size() > 4096 || AnsiNumber.size() > 16) std::abort();
  return 0;
}
