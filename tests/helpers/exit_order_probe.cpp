// Ends by a plain return from main, without the exit chain, after setting up what runs at the
// end before the objects it reaches are first used:
//   exit_order_probe console      takes the console, reads the clock only then, and leaves text
//                                 on the console unsent: the terminal's restore at exit sends it
//   exit_order_probe clock <file> registers an atexit procedure that reads the clock and writes
//                                 <file>, then reads the clock for the first time
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

std::string file;

void ReadTheClockAtExit() {
  if (vexil::NowMs() > 0) (void)vexil::ReplaceFile(file, "the clock read at exit");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  if (how == "console" && argc == 2) {
    vexil::InitConsole();
    (void)vexil::NowMs();
    vexil::ConsoleWrite("the last words");
    return 0;
  }
  if (how == "clock" && argc == 3) {
    file = argv[2];
    std::atexit(ReadTheClockAtExit);
    (void)vexil::NowMs();
    return 0;
  }
  return 2;
}
