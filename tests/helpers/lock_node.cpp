// One node for the tests of the data lock's orders: it saves games through the real engine, and
// at each named step of the lock it stops and waits for the test's word, so that the test decides
// which node takes its next step when. Built with the lock's steps open (VEXIL_LOCK_STEPS).
//
// Commands, one a line on standard input:
//   run <dir> <player> <games>  saves <games> games in <dir>, as players <player>-0, <player>-1...
//   die <dir>                   takes the data lock in <dir> and ends without letting go of it
//   quit                        ends
// Answers, one a line on standard output:
//   step <name>                 stopped before that step; the test answers "go", or "die" to
//                               end the node there
//   saved <game> <index>        the game was told saved, at that index of vexil.dat
//   unsaved <game> <index>      the game was told not saved (index: the record already there,
//                               or -1)
//   done                        the command has been carried out
//
// Its time is a test clock: the lock's waits take no real time, so a node waits exactly as many
// looks as the lock counts, however long the test keeps it stopped.
//
// A node does not stop at a look (one more try of the wait, a read of the records) when it
// stopped at a look last: no other node ran since, and it wrote nothing itself. Another node's
// step there would meet the very state it would meet at that earlier stop, so the orders left
// out are the same orders again; a wait of thirty seconds is then a few stops, not twelve
// hundred.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/config.h"
#include "engine/scores.h"
#include "engine/scores_lock.h"
#include "platform/files.h"
#include "support/engine/playrec.h"
#include "support/fakeclock.h"
#include "support/permissions.h"

namespace {

using namespace vexil;

// The looks of the lock's first wait: three seconds of 50 ms tries.
constexpr int LockWaitLooks = 60;

const char* const StepNames[] = {"mkdir", "retry",  "read",    "place",
                                 "move",  "remove", "held",    "release"};

// Whether the next look stops: not after a look the node stopped at, until it does anything else.
bool mustStop = true;
// Tries of the wait the node has made since it last stopped.
int quietTries = 0;

// Thrown out of a wait that can only end in giving up (see AtStep).
struct TWaitsInVain {};

std::string ReadLine() {
  char line[1024];
  if (!std::fgets(line, sizeof line, stdin)) std::_Exit(1);  // the test is gone
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void Say(const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void AtStep(TLockStep step) {
  const bool look = step == lsRetry || step == lsReadRecords;
  if (look && !mustStop) {
    // Tries made without a stop were made alone, on a lock nothing changed, and did nothing to
    // it (anything they did would have stopped them). Past the first three seconds of the wait
    // and three more after that, by which a dead holder is taken over and a lock without a
    // holder taken, such a wait can only go on seeing what it saw until its thirty seconds end
    // in giving up (nothing in the locks these tests leave is judged by an age it has not
    // reached already). It gives up now, without the tries that could change nothing.
    if (step == lsRetry && ++quietTries > 2 * LockWaitLooks + 1) throw TWaitsInVain();
    return;
  }
  quietTries = 0;
  Say(std::string("step ") + StepNames[step]);
  const std::string word = ReadLine();
  if (word == "die") std::_Exit(0);
  if (word != "go") std::_Exit(2);
  mustStop = !look;
}

void Run(const std::string& player, int games) {
  for (int game = 0; game < games; ++game) {
    const std::string name = player + "-" + std::to_string(game);
    int32_t index = -1;
    bool saved = false;
    try {
      saved = SaveNewRec(PlayRec({.name = name, .date = 20260301}), index);
    } catch (const TWaitsInVain&) {
      index = -1;
    }
    Say(std::string(saved ? "saved " : "unsaved ") + std::to_string(game) + " " +
        std::to_string(index));
  }
}

}  // namespace

int main() {
  // The files as a BBS's door user meets them: root's pass over permissions given up, so that a
  // lock another user left is one this node can neither read nor write into.
  const TPermissionsHold doorUser;
  TFakeClock clock(Clock().LocalMs(), Clock().UtcOffsetSeconds());
  TScopedClock scoped(clock);
  SetLockStepHook(AtStep);
  for (;;) {
    const std::string line = ReadLine();
    char dir[900] = {}, player[64] = {};
    int games = 0;
    if (line == "quit") return 0;
    mustStop = true;
    if (std::sscanf(line.c_str(), "run %899s %63s %d", dir, player, &games) == 3) {
      HomeDir = std::string(dir) + PathSeparator();
      ForgetLockProblems();
      Run(player, games);
    } else if (std::sscanf(line.c_str(), "die %899s", dir) == 1) {
      HomeDir = std::string(dir) + PathSeparator();
      if (LockData()) std::_Exit(0);
    } else {
      return 2;
    }
    Say("done");
  }
}
