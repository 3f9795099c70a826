// The data lock vexil.lck, which keeps the writers of the shared data files apart: the score
// file's appends, vexil.ini, the key sets and the league's state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// The data lock vexil.lck, a directory holding its holder's record (process id, machine, start).
// LockData takes it; a lock that is still there after about three seconds of waiting is cleared
// when nobody alive keeps it (its holder's process has ended on this machine, it has no holder at
// all, or its records cannot be read and it has not changed for 30 seconds), and taken over by
// exactly one of the nodes waiting on it. A holder that is alive, or on another machine, is
// waited for up to 30 seconds. Only when even that does not get the lock (a live holder that
// never lets go) does LockData answer false: the caller then writes nothing. Where the lock can
// never be taken (a directory where nothing can be made, a full disk, a lock left behind that this
// process cannot clear) it answers false at once. While the lock is held its release
// is on the end-of-program chain, so Halt never leaves it behind. Calls nest: the lock is
// released by the UnlockData that matches the first LockData. UnlockData removes only a lock
// this process holds.
[[nodiscard]] bool LockData();
void UnlockData();
// How many times LockData has answered false in this run: a caller that cannot see the answer
// (it took the lock inside another module) tells a refusal by the count.
uint32_t LockRefusals();
// Why LockData last answered false, for the sysop (paths included): the cause where one is known
// ("no file can be made in <dir> (Permission denied)", a full disk), else the lock that could not
// be taken.
std::string LockFailureText();
// For the sysop's console, each once and taken away by the call: locks found that no node can
// take or clear by itself (a holder that never lets go, a lock of another user's process that
// ended), each with what to do.
std::vector<std::string> TakeLockNotes();
// Start-up (InitScores): what the lock noted of earlier runs (refusals, notes) forgotten.
void ForgetLockProblems();

// While one lives, LockData waits at most about ms for a live holder instead of 30 seconds; a lock
// that nobody alive keeps is still cleared at the end of that wait. For a caller whose screen
// waits on a deadline of its own (the league exchange).
class TShortLockWait {
public:
  explicit TShortLockWait(int32_t ms);
  ~TShortLockWait();
  TShortLockWait(const TShortLockWait&) = delete;
  TShortLockWait& operator=(const TShortLockWait&) = delete;

private:
  int32_t before_;
};

// The steps of taking and letting go of the data lock at which one node's order against the
// others' can matter, each named just before it is done. A build of the lock made for the tests
// of those orders (VEXIL_LOCK_STEPS) hands each to a hook that can hold the node there; any
// other build does nothing at them.
enum TLockStep {
  lsMakeDir,      // a new lock's directory is made (the first try, or once a lock was cleared)
  lsRetry,        // one more try of the wait: the directory made again, and the lock looked at
  lsReadRecords,  // the holders' records in the lock are read
  lsPlace,        // a record of ours is given its number in the lock
  lsMoveAway,     // a lock is moved off its name, or back
  lsRemove,       // a lock, what was moved away of one, or a thing under its name is removed
  lsHeld,         // LockData is about to answer that the lock is ours
  lsRelease,      // our lock is about to be let go
};
#ifdef VEXIL_LOCK_STEPS
using TLockStepHook = void (*)(TLockStep step);
void SetLockStepHook(TLockStepHook hook);
#endif

// Holds the data lock for a scope: LockData on entry, UnlockData on every way out. Callers check
// Held() before they write.
class TDataLock {
public:
  TDataLock() : held_(LockData()) {}
  ~TDataLock() {
    if (held_) UnlockData();
  }
  TDataLock(const TDataLock&) = delete;
  TDataLock& operator=(const TDataLock&) = delete;
  bool Held() const { return held_; }

private:
  bool held_;
};

}  // namespace vexil
