#include "engine/scores_lock.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/config.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vexil {

namespace {

const char* const LockDirName = "vexil.lck";
// Inside the lock directory: owner.<n>, the holder's record. Whoever takes over the lock of a dead
// holder puts the next number beside it, so the newest record names the holder.
const char* const OwnerPrefix = "owner.";

// 60 tries 50 ms apart: the three seconds after which a lock nobody alive keeps is cleared. A
// live holder (a league exchange takes up to about 16 s) is waited for up to 30 s in all.
constexpr int32_t LockWaitTries = 60;
constexpr int32_t LockWaitMs = 50;
constexpr int32_t LiveHolderTries = 600;
// Once the visit is ending from outside (on Windows the console closed, and the system ends the
// process about 5 s later) no wait may outlast the time left to bank the game: one second.
constexpr int32_t EndingTries = 20;

// The lock as this process holds it.
struct TLockHold {
  int32_t depth = 0;  // nested LockData calls; 0 = not held
  std::string path;
  uint32_t number = 0;  // our owner.<n>
  std::string record;   // its text
};

TLockHold lockHold;
uint32_t lockTakes = 0;
uint32_t lockRefusals = 0;
int32_t lockWaitBoundMs = 0;  // 0 = the full wait
// Alive while our release is on the end-of-program chain.
std::weak_ptr<void> lockExitEntry;

std::string InLock(const std::string& lock, const std::string& name) {
  return lock + PathSeparator() + name;
}

std::string OwnerName(uint32_t number) { return OwnerPrefix + std::to_string(number); }

// n for "owner.<n>", 0 for any other name.
uint32_t OwnerNumber(const std::string& name) {
  const size_t prefix = std::strlen(OwnerPrefix);
  if (name.compare(0, prefix, OwnerPrefix) != 0 || name.size() == prefix ||
      name.size() > prefix + 9)
    return 0;
  uint32_t n = 0;
  for (size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + uint32_t(name[i] - '0');
  }
  return n;
}

// What stands at the lock's name.
struct TLockLook {
  TPathKind kind = pkNone;
  uint32_t number = 0;  // the newest owner record; 0 = none
};

TLockLook LookAtLock(const std::string& path) {
  TLockLook look;
  look.kind = EntryKind(path);
  std::vector<std::string> names;
  if (look.kind == pkDir && ListDir(path, names))
    for (const std::string& name : names) look.number = std::max(look.number, OwnerNumber(name));
  return look;
}

// An owner record as found: whether it is there, and its bytes when it could be read.
struct TOwnerFile {
  bool present = false;
  bool read = false;
  std::string text;
  bool operator==(const TOwnerFile&) const = default;
};

TOwnerFile ReadOwnerFile(const std::string& file) {
  TOwnerFile owner;
  owner.present = EntryKind(file) != pkNone;
  owner.read = owner.present && ReadWholeFile(file, owner.text);
  return owner;
}

// A take-over's record names the record it took over ("over=", see RecordId): a lock holds a
// claim over its holder only when that names it.
std::string OwnerRecord(uint32_t take, const std::string& over) {
  const uint32_t pid = ProcessId();
  return "pid=" + std::to_string(pid) + "\nhost=" + HostName() +
         "\nstart=" + ProcessStartStamp(pid) + "\ntake=" + std::to_string(take) + "\n" +
         (over.empty() ? "" : "over=" + over + "\n");
}

// A record's identity: a hash of its bytes (every record is unique to one take of one process).
std::string RecordId(const std::string& record) {
  uint64_t hash = 1469598103934665603u;
  for (const char c : record) hash = (hash ^ uint8_t(c)) * 1099511628211u;
  static const char* const Digits = "0123456789abcdef";
  std::string id(16, '0');
  for (size_t i = 0; i < 16; ++i) id[15 - i] = Digits[(hash >> (4 * i)) & 15];
  return id;
}

// The value of "key=" in a record, and whether the key is there.
bool RecordValue(const std::string& record, const std::string& key, std::string& value) {
  const std::string head = key + "=";
  size_t at = 0;
  while (at < record.size()) {
    const size_t end = std::min(record.find('\n', at), record.size());
    if (record.compare(at, head.size(), head) == 0) {
      value = record.substr(at + head.size(), end - at - head.size());
      return true;
    }
    at = end + 1;
  }
  return false;
}

// Whether the holder that wrote record has surely ended. Only a process of this machine can be
// looked at; one on another machine counts as alive.
bool HolderGone(const std::string& record) {
  std::string pidText, host, start;
  if (!RecordValue(record, "pid", pidText) || !RecordValue(record, "host", host) ||
      !RecordValue(record, "start", start))
    return true;  // not a record of ours at all
  int64_t pid = 0;
  for (char c : pidText) {
    if (c < '0' || c > '9' || pid > 0xFFFFFFFF) return true;
    pid = pid * 10 + (c - '0');
  }
  if (pidText.empty() || pid > 0xFFFFFFFF) return true;
  if (host != HostName()) return false;
  // Our own id on a lock we do not hold: a failed release of ours left it, or a process before
  // us that had the id.
  if (uint32_t(pid) == ProcessId()) return true;
  return ProcessGone(uint32_t(pid), start);
}

// The holders' records in a lock directory, by number; a record that could not be read has
// read false.
struct TLockRecords {
  bool dir = false;
  std::map<uint32_t, TOwnerFile> records;
};

TLockRecords ReadLockRecords(const std::string& path) {
  TLockRecords lock;
  std::vector<std::string> names;
  lock.dir = EntryKind(path) == pkDir && ListDir(path, names);
  for (const std::string& name : names)
    if (const uint32_t number = OwnerNumber(name); number != 0)
      lock.records[number] = ReadOwnerFile(InLock(path, name));
  return lock;
}

// The record a take-over claims to have taken over; empty for a record that claims nothing.
std::string ClaimOf(const TOwnerFile& record) {
  std::string over;
  if (!record.read || !RecordValue(record.text, "over", over)) return {};
  return over;
}

// Whether the record numbered number holds the lock it is in: a record that claims nothing
// does; a claim does when the record it took over is below it in this very lock and no claim
// below it took that record over first. Records are never removed from a lock and each is
// placed under the next free number, so of the claims over one record the first holds alone. A
// claim over a record that is not here was placed in another lock than the one its writer
// judged (that lock went, and a new one took its name, while the writer stalled): it holds
// nothing, and stays harmless until its lock goes.
bool ClaimHolds(const TLockRecords& lock, uint32_t number) {
  const std::string over = ClaimOf(lock.records.at(number));
  if (over.empty()) return true;
  bool found = false;
  for (const auto& [below, record] : lock.records) {
    if (below >= number) break;
    if (record.read && RecordId(record.text) == over) found = true;
    if (ClaimOf(record) == over) return false;
  }
  return found;
}

// The number of the holder's record: the newest record whose claim holds; 0 for none.
uint32_t HolderNumber(const TLockRecords& lock) {
  for (auto it = lock.records.rbegin(); it != lock.records.rend(); ++it)
    if (ClaimHolds(lock, it->first)) return it->first;
  return 0;
}

// Removes our lock, unless it is no longer ours (then it is left to whoever holds it now).
void ReleaseLock() {
  const TLockHold hold = std::move(lockHold);
  lockHold = {};
  const std::string ownerFile = InLock(hold.path, OwnerName(hold.number));
  // Ours while our record is there and no newer one took it over: a record that names ours, or
  // one that names none (a node's that predates named claims). A claim that names another record
  // is a stalled waiter's, placed in our lock by mistake; it does not keep us from letting go.
  const TLockRecords lock = ReadLockRecords(hold.path);
  const auto mine = lock.records.find(hold.number);
  if (!lock.dir || mine == lock.records.end() || !mine->second.read ||
      mine->second.text != hold.record)
    return;
  const std::string ourId = RecordId(hold.record);
  for (auto it = lock.records.upper_bound(hold.number); it != lock.records.end(); ++it) {
    const std::string over = ClaimOf(it->second);
    if (!it->second.read || over.empty() || over == ourId) return;
  }
  // Off the lock's name in one step, so no waiter ever sees our lock without our record in it;
  // removed afterwards under a name of our own.
  const std::string aside = hold.path + "." + std::to_string(ProcessId()) + "-" +
                            std::to_string(lockTakes) + ".old";
  for (int32_t tries = 0; tries < 20; ++tries) {
    if (MoveNoReplace(hold.path, aside)) {
      for (int32_t removes = 0; removes < 20 && !RemoveTree(aside); ++removes) SleepMs(5);
      return;
    }
    // Windows refuses while a waiter has a file in it open, for a moment.
    SleepMs(5);
  }
  // Emptied in place: without our record nobody takes it for ours, and a waiter clears what is
  // left after its wait.
  DeleteFileAt(ownerFile);
  RemoveTree(hold.path);
}

void ReleaseOnExit() {
  if (lockHold.depth > 0) {
    lockHold.depth = 0;
    ReleaseLock();
  }
}

// Puts our release on the end-of-program chain once; after a normal release it does nothing
// until the lock is taken again.
void KeepReleaseOnExitChain() {
  if (!lockExitEntry.expired()) return;
  auto entry = std::make_shared<int>(0);
  lockExitEntry = entry;
  AddExitProc([entry] { ReleaseOnExit(); });
}

// Writes our record into the lock directory under owner.<number>, which must not exist yet: of
// several processes doing so, exactly one succeeds. That one holds the lock.
bool PlaceOwnerRecord(const std::string& path, uint32_t number, const std::string& over = {}) {
  const uint32_t take = ++lockTakes;
  const std::string record = OwnerRecord(take, over);
  const std::string temp =
      InLock(path, "take." + std::to_string(ProcessId()) + "-" + std::to_string(take));
  bool written;
  {
    TFile file;
    written = file.Open(temp, omCreateNew) &&
              file.WriteAt(0, record.data(), int64_t(record.size()));
  }
  if (!written || !MoveNoReplace(temp, InLock(path, OwnerName(number)))) {
    DeleteFileAt(temp);
    return false;
  }
  lockHold = {1, path, number, record};
  KeepReleaseOnExitChain();
  return true;
}

bool TakeFreshLock(const std::string& path) {
  if (!MakeDir(path)) return false;
  if (PlaceOwnerRecord(path, 1)) return true;
  // Our directory, yet no record of ours in it: someone else's now if it holds one (we were too
  // slow), else nothing can be written in it and it goes again.
  if (LookAtLock(path).number == 0) RemoveDir(path);
  return false;
}

enum TClearResult {
  csTakenOver,  // the lock is ours now
  csCleared,    // nothing in the way now: try again
  csLive,       // someone keeps it: wait on
};

// After the wait: clears or takes over a lock that no live holder keeps. ownerless tells that the
// directory had no holder's record on any look of the wait.
TClearResult ClearStaleLock(const std::string& path, bool ownerless) {
  const TLockLook look = LookAtLock(path);
  if (look.kind == pkNone) return csCleared;
  if (look.kind != pkDir) {
    // A file (or link) under the lock's name was never a lock. Removing it cannot remove a
    // directory that a node may have made there meanwhile.
    if (!ownerless) return csLive;
    DeleteFileAt(path);
    return csCleared;
  }
  if (look.number == 0) {
    if (!ownerless) return csLive;
    return PlaceOwnerRecord(path, 1) ? csTakenOver : csLive;
  }
  const TLockRecords lock = ReadLockRecords(path);
  const uint32_t holder = HolderNumber(lock);
  if (!lock.dir || holder == 0) return csCleared;  // released meanwhile: look again
  const TOwnerFile judged = lock.records.at(holder);
  // A record that cannot be read now may be one being written: judged on the next look.
  if (!judged.read) return csLive;
  if (!HolderGone(judged.text)) return csLive;
  // The claim names the record judged, so it holds only in the lock where that record is, and
  // only the first claim over it holds: however long this node stalls, it can neither take over
  // another lock nor keep that lock's holder from letting go.
  const uint32_t claim = lock.records.rbegin()->first + 1;
  if (!PlaceOwnerRecord(path, claim, RecordId(judged.text))) return csLive;
  const TLockRecords after = ReadLockRecords(path);
  if (after.records.contains(claim) && after.records.at(claim).text == lockHold.record &&
      ClaimHolds(after, claim))
    return csTakenOver;
  // Our record holds nothing: it stays (a lock's records are never taken out of it), and the
  // lock is left to whoever holds it.
  lockHold = {};
  return csLive;
}

}  // namespace

bool LockData() {
  if (lockHold.depth > 0) {
    ++lockHold.depth;
    return true;
  }
  const std::string path = HomeDir + LockDirName;
  // Counted from the start of the wait: a lock without a holder's record all along is one that
  // nobody is about to fill in; no lock at all, and still none of ours, is a directory that
  // takes nothing new.
  int32_t ownerlessLooks = 0;
  int32_t emptyLooks = 0;
  const int32_t lastTry =
      lockWaitBoundMs > 0 ? std::max(1, lockWaitBoundMs / LockWaitMs) : LiveHolderTries;
  // A short wait still judges the lock at its end: a dead holder is cleared all the same.
  const int32_t judgeFrom = std::min(LockWaitTries, lastTry);
  const auto refuse = [] {
    ++lockRefusals;
    return false;
  };
  int32_t endingLooks = 0;
  for (int32_t tries = 1;; ++tries) {
    if (TakeFreshLock(path)) return true;
    // A directory this process may not write in (a read-only install) never takes the lock.
    if (MakeDirRefused()) return refuse();
    if (EndSignalled() && ++endingLooks > EndingTries) return refuse();
    const TLockLook look = LookAtLock(path);
    ownerlessLooks = look.kind != pkNone && look.number == 0 ? ownerlessLooks + 1 : 0;
    emptyLooks = look.kind == pkNone ? emptyLooks + 1 : 0;
    SleepMs(LockWaitMs);
    if (tries < judgeFrom) continue;
    if (emptyLooks >= LockWaitTries) return refuse();
    switch (ClearStaleLock(path, ownerlessLooks >= LockWaitTries)) {
      case csTakenOver: return true;
      case csCleared:
        ownerlessLooks = 0;
        if (TakeFreshLock(path)) return true;
        break;
      case csLive: break;
    }
    if (tries >= lastTry) return refuse();
  }
}

uint32_t LockRefusals() { return lockRefusals; }

TShortLockWait::TShortLockWait(int32_t ms) : before_(lockWaitBoundMs) { lockWaitBoundMs = ms; }
TShortLockWait::~TShortLockWait() { lockWaitBoundMs = before_; }

void UnlockData() {
  if (lockHold.depth == 0) return;
  if (--lockHold.depth == 0) ReleaseLock();
}
}  // namespace vexil
