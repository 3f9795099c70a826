#include "engine/scores_lock.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
// No live holder keeps the lock longer than a waiter waits for one: a lock whose records cannot
// be read is judged gone once nothing in it has changed for that long.
constexpr int64_t StaleAgeMs = int64_t(LiveHolderTries) * LockWaitMs;
// A holder's record is a few short lines; anything much longer was never written as one.
constexpr int64_t MaxRecordBytes = 4096;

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
// Why LockData last answered false, for the sysop.
std::string lockFailure;
// For the sysop's console: locks that could not be cleared and what to do, each once.
std::vector<std::string> lockNotes;
// A lock judged gone that this process could not clear, by its stamp: met again, it is refused
// at once instead of after another wait.
std::string unclearableLock;
// Why the last record could not be placed, or the last lock judged gone could not be cleared.
std::string placeError;
std::string stuckWhy;
// Alive while our release is on the end-of-program chain.
std::weak_ptr<void> lockExitEntry;

#ifdef VEXIL_LOCK_STEPS
TLockStepHook lockStepHook = nullptr;
#endif

void Step([[maybe_unused]] TLockStep step) {
#ifdef VEXIL_LOCK_STEPS
  if (lockStepHook) lockStepHook(step);
#endif
}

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

// How a holder's record was found.
enum TRecordState {
  rsRead,      // its text is in hand
  rsNoRecord,  // not a regular file, or far too long: no holder ever wrote it
  rsRefused,   // this process may not read it (a record of another user's process)
  rsUnsure,    // could not be read just now (Windows: a file on its way out)
};

// An owner record as found: its state, its bytes when it could be read, and what tells it from
// any other record (a hash of its bytes, or of the entry itself when they cannot be read; empty
// when neither is known).
struct TOwnerFile {
  TRecordState state = rsUnsure;
  std::string text;
  std::string id;
  bool Read() const { return state == rsRead; }
};

std::string RecordId(const std::string& record);

TOwnerFile ReadOwnerFile(const std::string& file) {
  TOwnerFile owner;
  switch (ReadFileUpTo(file, MaxRecordBytes, owner.text)) {
    case roRead: owner.state = rsRead; break;
    case roTooLarge: owner.state = rsNoRecord; break;
    case roFailed: owner.state = rsUnsure; break;
    case roUnopened:
      switch (LastOpenFailure()) {
        case ofNotAFile: owner.state = rsNoRecord; break;
        case ofRefused: owner.state = rsRefused; break;
        default: owner.state = rsUnsure; break;
      }
      break;
  }
  // A link under a record's name is no record either, whatever it points to.
  if (EntryKind(file) == pkOther) owner.state = rsNoRecord;
  if (owner.Read()) {
    owner.id = RecordId(owner.text);
  } else {
    owner.text.clear();
    TEntryStamp stamp;
    if (StampOf(file, stamp)) owner.id = "~" + RecordId(stamp.id);
  }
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

// The holders' records in a lock directory, by number. dir: the lock is a directory whose
// names could be listed.
struct TLockRecords {
  bool dir = false;
  std::map<uint32_t, TOwnerFile> records;
};

TLockRecords ReadLockRecords(const std::string& path) {
  Step(lsReadRecords);
  TLockRecords lock;
  std::vector<std::string> names;
  lock.dir = EntryKind(path) == pkDir && ListDir(path, names);
  for (const std::string& name : names)
    if (const uint32_t number = OwnerNumber(name); number != 0)
      lock.records[number] = ReadOwnerFile(InLock(path, name));
  return lock;
}

// The record a take-over claims to have taken over; empty for a record that claims nothing (and
// for one that cannot be read: it may be the holder's).
std::string ClaimOf(const TOwnerFile& record) {
  std::string over;
  if (!record.Read() || !RecordValue(record.text, "over", over)) return {};
  return over;
}

// Whether the record numbered number holds the lock it is in: a record that claims nothing
// does; a claim does when the record it took over is below it in this very lock, every number
// between the two is taken, and none of the records there took that record over first. A claim
// is placed under the first free number above the record it takes over, so all claims over one
// record meet at that one name, and none can come to stand below the one that holds: records are
// never removed from a lock. (Numbered from the top of the lock instead, a claim judged before a
// stalled waiter's record landed high in the lock would be placed below a claim judged after it,
// and both would hold.) A claim over a record that is not here was placed in another lock than
// the one its writer judged (that lock went, and a new one took its name, while the writer
// stalled): it holds nothing, and stays harmless until its lock goes.
bool ClaimHolds(const TLockRecords& lock, uint32_t number) {
  const std::string over = ClaimOf(lock.records.at(number));
  if (over.empty()) return true;
  for (uint32_t below = number - 1; below > 0; --below) {
    const auto record = lock.records.find(below);
    if (record == lock.records.end()) return false;
    if (record->second.id == over) return true;
    if (ClaimOf(record->second) == over) return false;
  }
  return false;
}

// Where a claim over the record numbered number goes: the first free number above it.
uint32_t ClaimNumber(const TLockRecords& lock, uint32_t number) {
  while (lock.records.contains(++number)) {
  }
  return number;
}

// The number of the holder's record: the newest record whose claim holds; 0 for none.
uint32_t HolderNumber(const TLockRecords& lock) {
  for (auto it = lock.records.rbegin(); it != lock.records.rend(); ++it)
    if (ClaimHolds(lock, it->first)) return it->first;
  return 0;
}

// Removes our lock, unless it is no longer ours (then it is left to whoever holds it now).
void ReleaseLock() {
  Step(lsRelease);
  const TLockHold hold = std::move(lockHold);
  lockHold = {};
  const std::string ownerFile = InLock(hold.path, OwnerName(hold.number));
  // Ours while our record is there and no newer one took it over: a record that names ours, or
  // one that names none (a node's that predates named claims). A claim that names another record
  // is a stalled waiter's, placed in our lock by mistake; it does not keep us from letting go.
  const TLockRecords lock = ReadLockRecords(hold.path);
  const auto mine = lock.records.find(hold.number);
  if (!lock.dir || mine == lock.records.end() || !mine->second.Read() ||
      mine->second.text != hold.record)
    return;
  const std::string ourId = RecordId(hold.record);
  for (auto it = lock.records.upper_bound(hold.number); it != lock.records.end(); ++it) {
    const std::string over = ClaimOf(it->second);
    if (!it->second.Read() || over.empty() || over == ourId) return;
  }
  // Off the lock's name in one step, so no waiter ever sees our lock without our record in it;
  // removed afterwards under a name of our own.
  const std::string aside = hold.path + "." + std::to_string(ProcessId()) + "-" +
                            std::to_string(lockTakes) + ".old";
  for (int32_t tries = 0; tries < 20; ++tries) {
    Step(lsMoveAway);
    if (MoveNoReplace(hold.path, aside)) {
      Step(lsRemove);
      for (int32_t removes = 0; removes < 20 && !RemoveTree(aside); ++removes) SleepMs(5);
      return;
    }
    // Windows refuses while a waiter has a file in it open, for a moment.
    SleepMs(5);
  }
  // Emptied in place: without our record nobody takes it for ours, and a waiter clears what is
  // left after its wait. Only when nothing else is in it does it go at once: a node may be
  // placing the first holder's record in it by now, which must not be taken away from under it.
  Step(lsRemove);
  DeleteFileAt(ownerFile);
  RemoveDir(hold.path);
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

// How placing our record went.
enum TPlaceResult {
  prPlaced,  // ours: we hold the lock
  prTaken,   // the number was someone else's first, or the lock went meanwhile
  prRefused, // nothing can be written into the lock directory by this process
  prNoRoom,  // the disk has no room for the record
};

// Writes our record into the lock directory under owner.<number>, which must not exist yet: of
// several processes doing so, exactly one succeeds. That one holds the lock.
TPlaceResult PlaceOwnerRecord(const std::string& path, uint32_t number,
                              const std::string& over = {}) {
  Step(lsPlace);
  const uint32_t take = ++lockTakes;
  const std::string record = OwnerRecord(take, over);
  const std::string temp =
      InLock(path, "take." + std::to_string(ProcessId()) + "-" + std::to_string(take));
  TPlaceResult result = prTaken;
  {
    TFile file;
    if (!file.Open(temp, omCreateNew)) {
      if (LastOpenFailure() == ofRefused) result = prRefused;
      if (NoRoomLeft()) result = prNoRoom;
    } else if (!file.WriteAt(0, record.data(), int64_t(record.size()))) {
      if (NoRoomLeft()) result = prNoRoom;
    } else {
      result = prPlaced;
    }
    if (result != prPlaced) placeError = FileErrorText();
  }
  if (result == prPlaced && !MoveNoReplace(temp, InLock(path, OwnerName(number))))
    result = prTaken;
  if (result != prPlaced) {
    DeleteFileAt(temp);
    return result;
  }
  lockHold = {1, path, number, record};
  KeepReleaseOnExitChain();
  return prPlaced;
}

// The time now as file systems give it: milliseconds since 1970-01-01 UTC.
int64_t NowUtcMs() {
  constexpr int64_t Day1970 = 25569;  // 1970-01-01 counted from 1899-12-30
  return NowMs() - int64_t(Clock().UtcOffsetSeconds()) * 1000 - Day1970 * MsPerDay;
}

void AddLockNote(const std::string& note) {
  if (std::find(lockNotes.begin(), lockNotes.end(), note) == lockNotes.end())
    lockNotes.push_back(note);
}

// A short name of one's own for a lock being cleared: the same for every node that judged the
// same lock, so that of them only one can move it, and none can move a later lock under it.
std::string AsideName(const std::string& path, const TEntryStamp& judged) {
  return path + "." + RecordId(judged.id) + ".old";
}

enum TClearResult {
  csTakenOver,  // the lock is ours now
  csCleared,    // nothing in the way now: try again
  csLive,       // someone keeps it: wait on
  csStuck,      // gone, but this process cannot clear it: it can never be taken
};

// Clears a lock judged gone that this process cannot write into (one of another user's process,
// a directory made read-only) by moving it away whole: renaming needs no write access to the
// directory itself. What cannot be removed of it afterwards stays under the name it was moved to,
// where it is in nobody's way, and the sysop is told.
TClearResult MoveLockAway(const std::string& path, const TEntryStamp& judged) {
  const std::string aside = AsideName(path, judged);
  Step(lsMoveAway);
  if (!MoveNoReplace(path, aside)) {
    const std::string why = FileErrorText();
    if (EntryKind(path) == pkNone) return csCleared;  // another node cleared it
    TEntryStamp now;
    if (!StampOf(path, now) || now.id != judged.id) return csLive;  // not the lock judged
    // Should another node have moved the lock judged already, the name is taken by it: what
    // stands at the lock's name now is a later lock, not ours to judge.
    if (PathExists(aside)) return csLive;
    stuckWhy = "the data lock " + path + " cannot be cleared (" + why + ")";
    AddLockNote("The data lock " + path + " was left by a process that has ended, and this " +
                "user cannot clear it (" + why + "). Remove it as its owner; until then no " +
                "score, key set or setting can be saved.");
    unclearableLock = judged.id;
    return csStuck;
  }
  // A node that stalled between judging and moving moves whatever has the name by then: only the
  // lock it judged is kept away; another goes back where it was.
  TEntryStamp moved;
  if (!StampOf(aside, moved) || moved.id != judged.id) {
    Step(lsMoveAway);
    MoveNoReplace(aside, path);
    return csLive;
  }
  Step(lsRemove);
  if (!RemoveTree(aside))
    AddLockNote("The data lock " + path + " was left by a process that has ended and has been " +
                "cleared; what this user could not remove of it is now " + aside +
                ". Remove that as its owner.");
  return csCleared;
}

// A lock to be taken over that this process cannot write into, or whose records say nothing:
// cleared as a whole. An empty directory is simply removed, which cannot remove a lock that a
// node has put its record into meanwhile. Anything else is moved away only if it is the lock as
// stamped when it was judged: a node that stalled after judging would otherwise stamp, move away
// and remove whatever lock had the name by the time it went on, with its live holder inside.
TClearResult ClearWhole(const std::string& path, const TEntryStamp& judged) {
  Step(lsRemove);
  if (RemoveDir(path)) return csCleared;
  return MoveLockAway(path, judged);
}

std::string NoRoomText(const std::string& why) {
  return "the disk holding " + HomeDir + " is full (" + why + ")";
}

TClearResult TakeOverWith(const std::string& path, const TEntryStamp& judged, uint32_t number,
                          const std::string& over) {
  switch (PlaceOwnerRecord(path, number, over)) {
    case prPlaced: break;
    case prRefused: return ClearWhole(path, judged);
    case prNoRoom: stuckWhy = NoRoomText(placeError); return csStuck;
    case prTaken: return csLive;
  }
  if (over.empty()) return csTakenOver;
  const TLockRecords after = ReadLockRecords(path);
  if (after.records.contains(number) && after.records.at(number).text == lockHold.record &&
      ClaimHolds(after, number))
    return csTakenOver;
  // Our record holds nothing: it stays (a lock's records are never taken out of it), and the
  // lock is left to whoever holds it.
  lockHold = {};
  return csLive;
}

// Whether the lock judged has stood unchanged long enough that no live holder can be keeping it.
bool OldEnough(const TEntryStamp& judged) {
  return NowUtcMs() - judged.modifiedUtcMs >= StaleAgeMs;
}

TPlaceResult TakeFreshLock(const std::string& path) {
  if (!MakeDir(path)) return prTaken;
  const TPlaceResult placed = PlaceOwnerRecord(path, 1);
  if (placed == prPlaced) return prPlaced;
  // Our directory, yet no record of ours in it: someone else's now if it holds one (we were too
  // slow), else nothing can be written in it and it goes again.
  if (ReadLockRecords(path).records.empty()) {
    Step(lsRemove);
    RemoveDir(path);
  }
  return placed;
}

// After the wait: clears or takes over a lock that no live holder keeps. holderless tells that
// the lock had no holder on any look of the wait: no record, or only claims that hold nothing.
TClearResult ClearStaleLock(const std::string& path, bool holderless) {
  const TPathKind kind = EntryKind(path);
  if (kind == pkNone) return csCleared;
  if (kind != pkDir) {
    // A file (or link) under the lock's name was never a lock. Removing it cannot remove a
    // directory that a node may have made there meanwhile.
    if (!holderless) return csLive;
    Step(lsRemove);
    DeleteFileAt(path);
    return csCleared;
  }
  // The lock as judged: what is cleared whole must be this one, not a later lock of its name.
  TEntryStamp stamp;
  if (!StampOf(path, stamp)) return csCleared;
  const TLockRecords lock = ReadLockRecords(path);
  if (!lock.dir) {
    // Its records cannot even be listed: only its age tells.
    if (EntryKind(path) == pkNone) return csCleared;
    return OldEnough(stamp) ? ClearWhole(path, stamp) : csLive;
  }
  const uint32_t holder = HolderNumber(lock);
  if (holder == 0) {
    if (!holderless) return csLive;
    // Nobody made it to holding it. It goes to whoever places the first holder's record,
    // owner.1: should its maker still come to place its own, the two meet at that one name and
    // only one of them holds the lock. (A claim over a record that holds nothing would hold
    // while owner.1 was still free for that maker.) An owner.1 that holds nothing was never
    // written by a node: the lock goes whole.
    if (!lock.records.contains(1)) return TakeOverWith(path, stamp, 1, {});
    return ClearWhole(path, stamp);
  }
  const TOwnerFile& judged = lock.records.at(holder);
  bool gone = false;
  switch (judged.state) {
    case rsRead: gone = HolderGone(judged.text); break;
    case rsNoRecord: gone = true; break;
    // Another user's process: nothing tells whether it runs but how long the lock has stood.
    case rsRefused: gone = OldEnough(stamp); break;
    // A record that cannot be read now may be one on its way: judged on the next look.
    case rsUnsure: return csLive;
  }
  if (!gone) return csLive;
  // The claim names the record judged, so it holds only in the lock where that record is, and
  // only the first claim over it holds: however long this node stalls, it can neither take over
  // another lock nor keep that lock's holder from letting go.
  if (judged.id.empty()) return ClearWhole(path, stamp);
  return TakeOverWith(path, stamp, ClaimNumber(lock, holder), judged.id);
}

// Why no lock can be made in the data directory at all, when that holds for good (no new file
// in it, or no byte on its disk, which a holder's record needs): empty when it takes them.
std::string DirectoryRefusal() {
  const std::string probe =
      HomeDir + LockDirName + "." + std::to_string(ProcessId()) + ".chk";
  std::string refusal;
  {
    TFile file;
    if (!file.Open(probe, omCreateNew)) {
      if (NoRoomLeft())
        refusal = NoRoomText(FileErrorText());
      else if (LastOpenFailure() == ofRefused)
        refusal = "no file can be made in " + HomeDir + " (" + FileErrorText() + ")";
      return refusal;
    }
    if (!file.WriteAt(0, "\n", 1) && NoRoomLeft()) refusal = NoRoomText(FileErrorText());
  }
  DeleteFileAt(probe);
  return refusal;
}

// Who keeps the lock, as the sysop can look for it.
std::string HolderText(const std::string& path) {
  const TLockRecords lock = ReadLockRecords(path);
  const uint32_t holder = lock.dir ? HolderNumber(lock) : 0;
  if (holder == 0) return "a node";
  const TOwnerFile& record = lock.records.at(holder);
  std::string pid, host;
  if (!record.Read() || !RecordValue(record.text, "pid", pid) ||
      !RecordValue(record.text, "host", host))
    return "a process whose record cannot be read";
  return "process " + pid + " on " + host;
}

}  // namespace

bool LockData() {
  if (lockHold.depth > 0) {
    ++lockHold.depth;
    return true;
  }
  const std::string path = HomeDir + LockDirName;
  // Counted from the start of the wait: a lock without a holder all along is one that nobody is
  // about to fill in; no lock at all, and still none of ours, is a directory that takes nothing
  // new.
  int32_t holderlessLooks = 0;
  int32_t emptyLooks = 0;
  const int32_t lastTry =
      lockWaitBoundMs > 0 ? std::max(1, lockWaitBoundMs / LockWaitMs) : LiveHolderTries;
  // A short wait still judges the lock at its end: a dead holder is cleared all the same.
  const int32_t judgeFrom = std::min(LockWaitTries, lastTry);
  const auto refuse = [](const std::string& why) {
    ++lockRefusals;
    lockFailure = why;
    return false;
  };
  const auto held = [] {
    Step(lsHeld);
    return true;
  };
  int32_t endingLooks = 0;
  std::string makeDirError;
  for (int32_t tries = 1;; ++tries) {
    Step(tries == 1 ? lsMakeDir : lsRetry);
    switch (TakeFreshLock(path)) {
      case prPlaced: return held();
      case prNoRoom: return refuse(NoRoomText(placeError));
      case prRefused:
        return refuse("nothing can be written into " + path + " (" + placeError + ")");
      case prTaken: break;
    }
    // A directory this process may not write in (a read-only install), or a full disk, never
    // takes the lock.
    makeDirError = FileErrorText();
    if (MakeDirRefused())
      return refuse(NoRoomLeft() ? NoRoomText(makeDirError)
                                 : "no file can be made in " + HomeDir + " (" + makeDirError + ")");
    if (tries == 1) {
      // A lock left where no file can be made cannot be cleared, nor one taken after it: the
      // name being taken hides that from the directory's creation itself (and Windows tells a
      // directory that takes nothing new from a name on its way out only by a new file).
      if (const std::string refusal = DirectoryRefusal(); !refusal.empty())
        return refuse(refusal);
      // One this run found gone and could not clear.
      TEntryStamp stamp;
      if (!unclearableLock.empty() && StampOf(path, stamp) && stamp.id == unclearableLock)
        return refuse(stuckWhy);
    }
    if (EndSignalled() && ++endingLooks > EndingTries)
      return refuse("the data lock " + path + " could not be taken");
    const TPathKind kind = EntryKind(path);
    bool holderless = kind != pkNone && kind != pkDir;
    if (kind == pkDir) {
      const TLockRecords lock = ReadLockRecords(path);
      holderless = lock.dir && HolderNumber(lock) == 0;
    }
    holderlessLooks = holderless ? holderlessLooks + 1 : 0;
    emptyLooks = kind == pkNone ? emptyLooks + 1 : 0;
    SleepMs(LockWaitMs);
    if (tries < judgeFrom) continue;
    if (emptyLooks >= LockWaitTries)
      return refuse("no file can be made in " + HomeDir + " (" + makeDirError + ")");
    switch (ClearStaleLock(path, holderlessLooks >= LockWaitTries)) {
      case csTakenOver: return held();
      case csCleared:
        holderlessLooks = 0;
        Step(lsMakeDir);
        if (TakeFreshLock(path) == prPlaced) return held();
        break;
      case csLive: break;
      case csStuck: return refuse(stuckWhy);
    }
    if (tries >= lastTry) {
      if (lockWaitBoundMs == 0 && !EndSignalled())
        AddLockNote("The data lock " + path + " is held by " + HolderText(path) +
                    ", which did not let go of it in " + std::to_string(StaleAgeMs / 1000) +
                    " seconds. If no node is running, remove it.");
      return refuse("the data lock " + path + " could not be taken");
    }
  }
}

#ifdef VEXIL_LOCK_STEPS
void SetLockStepHook(TLockStepHook hook) { lockStepHook = hook; }
#endif

uint32_t LockRefusals() { return lockRefusals; }

std::string LockFailureText() { return lockFailure; }

std::vector<std::string> TakeLockNotes() { return std::exchange(lockNotes, {}); }

void ForgetLockProblems() {
  lockFailure.clear();
  lockNotes.clear();
  unclearableLock.clear();
  stuckWhy.clear();
}

TShortLockWait::TShortLockWait(int32_t ms) : before_(lockWaitBoundMs) { lockWaitBoundMs = ms; }
TShortLockWait::~TShortLockWait() { lockWaitBoundMs = before_; }

void UnlockData() {
  if (lockHold.depth == 0) return;
  if (--lockHold.depth == 0) ReleaseLock();
}
}  // namespace vexil
