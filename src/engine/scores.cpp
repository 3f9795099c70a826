#include "engine/scores.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/deal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vexil {

std::vector<TPlayRec> LocalRecs;
int32_t LocalCount = 0;
std::vector<TPlayRec> LeagueRecs;
int32_t LeagueRecCount = 0;
std::vector<uint16_t> LeagueRecBBS;
std::function<void()> OnLoadLeagueRecs;
bool LeagueRecsKept = false;
std::vector<TPlayRec> ViewRecs;
std::vector<uint16_t> ViewBBS;
int32_t ViewCount = 0;
TIdxArr ViewOrder;
bool LeagueView = false;

namespace {

// What a view was built from: the records (by the count of changes, and the arrays themselves),
// the day, and the league settings that decide which local records are league records.
struct TViewStamp {
  uint64_t version = 0;
  int32_t today = 0;
  uint32_t leagueId = 0;
  uint16_t leagueBbs = 0;
  int32_t leagueFrom = 0;
  const void* local = nullptr;
  int32_t localCount = 0;
  const void* league = nullptr;
  int32_t leagueCount = 0;
  bool operator==(const TViewStamp&) const = default;
};

uint64_t scoresVersion = 1;
// The last change, when it was records appended to vexil.dat and nothing else: the version
// before it, the version it made and the count of records before it. A view built at the version
// before takes the new records in without a rebuild.
uint64_t appendFromVersion = 0;
uint64_t appendVersion = 0;
int32_t appendBase = 0;

struct TBuiltView {
  bool valid = false;
  bool league = false;
  TViewStamp stamp;
  std::vector<TPlayRec> recs;
  std::vector<uint16_t> bbs;
  TIdxArr order;
};

bool currentValid = false;
TViewStamp currentStamp;
TBuiltView otherView;  // the view the one in place last replaced

TViewStamp StampNow() {
  return {scoresVersion, Today(), LeagueID, LeagueBBS, LeagueFrom, LocalRecs.data(), LocalCount,
          LeagueRecs.data(), LeagueRecCount};
}

// The view in place and the other one change places.
void SwapWithOther() {
  std::swap(ViewRecs, otherView.recs);
  std::swap(ViewBBS, otherView.bbs);
  std::swap(ViewOrder, otherView.order);
  std::swap(LeagueView, otherView.league);
  std::swap(currentStamp, otherView.stamp);
  std::swap(currentValid, otherView.valid);
  ViewCount = int32_t(ViewRecs.size());
}

}  // namespace

void ScoresChanged() { ++scoresVersion; }

namespace {

void NoteAppended(int32_t base) {
  appendFromVersion = scoresVersion;
  ScoresChanged();
  appendVersion = scoresVersion;
  appendBase = base;
}

}  // namespace

void InitScores() {
  ScoresChanged();
  appendFromVersion = appendVersion = 0;
  appendBase = 0;
  currentValid = false;
  otherView = TBuiltView{};
  LeagueRecsKept = false;
  LocalRecs.clear();
  LocalCount = 0;
  LeagueRecs.clear();
  LeagueRecCount = 0;
  LeagueRecBBS.clear();
  OnLoadLeagueRecs = nullptr;
  ViewRecs.clear();
  ViewBBS.clear();
  ViewCount = 0;
  ViewOrder.clear();
  LeagueView = false;
}

namespace {

const char* const ScoreFileName = "vexil.dat";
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

void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool InUse(const TPlayRec& rec) { return rec.Mark == PlayRecMark && rec.NameBytes[0] != 0; }

// Whether the first count records of the file are those in LocalRecs, read in pieces so that
// an unchanged file costs no second copy of it.
bool SameAsHeld(TFile& file, int64_t count) {
  if (count > LocalCount || LocalRecs.size() < size_t(count)) return false;
  constexpr int64_t Piece = 1024;
  static std::vector<TPlayRec> piece(Piece);
  for (int64_t at = 0; at < count; at += Piece) {
    const int64_t n = std::min(Piece, count - at);
    if (file.ReadAt(at * PlayRecSize, piece.data(), n * PlayRecSize) != n * PlayRecSize ||
        std::memcmp(piece.data(), &LocalRecs[size_t(at)], size_t(n) * sizeof(TPlayRec)) != 0)
      return false;
  }
  return true;
}

// Reads vexil.dat into LocalRecs. False when the file is there but cannot be opened; complete
// is false as well when it was opened but not read in full, so records may be missing. Records
// that differ from those held before are noted as a change (ScoresChanged).
bool ReadScoreFile(bool& complete) {
  complete = false;
  const bool heldAny = LocalCount != 0 || !LocalRecs.empty();
  if (!FileExists(HomeDir + ScoreFileName)) {
    if (heldAny) ScoresChanged();
    LocalRecs.clear();
    LocalCount = 0;
    complete = true;
    return true;
  }
  TFile file;
  if (!OpenDataFileToRead(ScoreFileName, file)) {
    if (heldAny) ScoresChanged();
    LocalRecs.clear();
    LocalCount = 0;
    return false;
  }
  const int64_t size = file.Size();
  // A torn tail (an append cut short) is not a record.
  const int64_t count = std::min<int64_t>(std::max<int64_t>(size, 0) / PlayRecSize, INT32_MAX);
  if (size >= 0 && count == LocalCount && SameAsHeld(file, count)) {
    LocalRecs.resize(size_t(count));
    complete = true;
    return true;
  }
  // Another node's game (or the caller's own, just saved) is an append: only the new records
  // are read, and the view can take them in as they are.
  const int32_t held = LocalCount;
  if (size >= 0 && count > held && SameAsHeld(file, held)) {
    LocalRecs.resize(size_t(count));
    const int64_t want = (count - held) * PlayRecSize;
    const int64_t got = file.ReadAt(int64_t(held) * PlayRecSize, &LocalRecs[size_t(held)], want);
    LocalCount = held + (got > 0 ? int32_t(got / PlayRecSize) : 0);
    LocalRecs.resize(size_t(LocalCount));
    NoteAppended(held);
    complete = LocalCount == count;
    return true;
  }
  ScoresChanged();
  LocalCount = 0;
  // Read over what the array held: only a longer file costs the array's growth.
  LocalRecs.resize(size_t(count));
  if (count > 0) {
    const int64_t got = file.ReadAt(0, LocalRecs.data(), count * PlayRecSize);
    LocalCount = got > 0 ? int32_t(got / PlayRecSize) : 0;
  }
  LocalRecs.resize(size_t(LocalCount));
  complete = size >= 0 && LocalCount == count;
  return true;
}

// LoadScores, telling the caller whether every record of the file is in LocalRecs.
bool LoadScoresChecked(bool& complete) {
  if (!ReadScoreFile(complete)) {
    BuildView(false);
    return false;
  }
  const bool joined = LeagueJoined();
  if (joined && OnLoadLeagueRecs) {
    LeagueRecsKept = false;
    OnLoadLeagueRecs();
    if (!LeagueRecsKept) ScoresChanged();
  }
  UseView(LeagueView && joined);
  return true;
}

// The ranking order with its common fields packed into two words, so that sorting rarely needs
// to look at the records themselves. Both words are compared unsigned, ascending.
struct TRankKey {
  uint64_t high;  // board date ascending, then score descending
  uint64_t low;   // seconds ascending, then date played ascending
  int32_t index;
};

TRankKey RankKeyOf(int32_t index) {
  const TPlayRec& r = ViewRecs[size_t(index)];
  const uint32_t date = uint32_t(r.BoardDate()) ^ 0x80000000u;
  const uint32_t score = ~(uint32_t(r.Score()) ^ 0x80000000u);
  const uint32_t played = uint32_t(r.PlayedDate()) ^ 0x80000000u;
  return {uint64_t(date) << 32 | score, uint64_t(r.Seconds()) << 32 | played, index};
}

// The rest of the order, for records equal in every packed field.
bool TieBefore(int32_t a, int32_t b) {
  const int32_t byName = CompareNames(ViewRecs[size_t(a)].Name(), ViewRecs[size_t(b)].Name());
  if (byName != 0) return byName < 0;
  if (LeagueView) {
    const uint16_t bbsA = size_t(a) < ViewBBS.size() ? ViewBBS[size_t(a)] : 0;
    const uint16_t bbsB = size_t(b) < ViewBBS.size() ? ViewBBS[size_t(b)] : 0;
    if (bbsA != bbsB) return bbsA < bbsB;
  }
  return a < b;
}

void SortViewOrder() {
  static std::vector<TRankKey> keys;  // kept, so that a rebuilt view sorts in the same memory
  keys.clear();
  keys.reserve(ViewOrder.size());
  for (int32_t i : ViewOrder) keys.push_back(RankKeyOf(i));
  std::sort(keys.begin(), keys.end(), [](const TRankKey& a, const TRankKey& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    return TieBefore(a.index, b.index);
  });
  for (size_t i = 0; i < keys.size(); ++i) ViewOrder[i] = keys[i].index;
}

}  // namespace

void TPlayRec::SetBoardDate(int32_t v) { Store32(BoardDateLE, uint32_t(v)); }
void TPlayRec::SetPlayedDate(int32_t v) { Store32(PlayedDateLE, uint32_t(v)); }
void TPlayRec::SetScore(int32_t v) { Store32(ScoreLE, uint32_t(v)); }
void TPlayRec::SetGemsCleared(uint16_t v) { Store16(GemsClearedLE, v); }
void TPlayRec::SetColumnsDropped(uint16_t v) { Store16(ColumnsDroppedLE, v); }
void TPlayRec::SetSeconds(uint16_t v) { Store16(SecondsLE, v); }

void TPlayRec::SetName(std::string_view name) {
  const size_t length = std::min<size_t>(name.size(), MaxNameLength);
  std::memset(NameBytes, 0, sizeof NameBytes);
  NameBytes[0] = uint8_t(length);
  std::memcpy(NameBytes + 1, name.data(), length);
}

int32_t CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t ca = uint8_t(UpCaseAscii(uint8_t(a[i])));
    const uint8_t cb = uint8_t(UpCaseAscii(uint8_t(b[i])));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNames(a, b) == 0;
}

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

bool OpenScoreFile(bool create, TFile& file) { return OpenDataFile(ScoreFileName, create, file); }

namespace {

// 20 tries 100 ms apart while the file is held elsewhere (Windows: by another node for a moment);
// a refusal that cannot pass (no permission, a read-only install, not a regular file) ends them.
bool OpenDataFileAs(const std::string& name, bool create, TOpenMode mode, TFile& file) {
  const std::string path = HomeDir + name;
  for (int tries = 0; tries < 20; ++tries) {
    if (FileExists(path)) {
      if (file.Open(path, mode)) return true;
    } else {
      if (!create) return false;
      // Created if missing, kept if another node made it (and wrote to it) a moment ago.
      if (file.Open(path, omCreate)) return true;
    }
    const TOpenFailure failure = LastOpenFailure();
    if (failure == ofRefused || failure == ofNotAFile) return false;
    SleepMs(100);
  }
  return false;
}

}  // namespace

bool OpenDataFile(const std::string& name, bool create, TFile& file) {
  return OpenDataFileAs(name, create, omReadWrite, file);
}

bool OpenDataFileToRead(const std::string& name, TFile& file) {
  // Reading needs no write access: the scores of a read-only install still show.
  return OpenDataFileAs(name, false, omRead, file);
}

bool LoadScores() {
  bool complete;
  return LoadScoresChecked(complete);
}

void BuildView(bool league) {
  LeagueView = league;
  ViewRecs.clear();
  ViewBBS.clear();
  if (league) {
    const size_t leagueCount =
        std::min(size_t(std::max(LeagueRecCount, 0)), LeagueRecs.size());
    ViewRecs.reserve(leagueCount + size_t(LocalCount));
    ViewBBS.reserve(leagueCount + size_t(LocalCount));
    ViewRecs.assign(LeagueRecs.begin(), LeagueRecs.begin() + std::ptrdiff_t(leagueCount));
    for (size_t i = 0; i < leagueCount; ++i)
      ViewBBS.push_back(i < LeagueRecBBS.size() ? LeagueRecBBS[i] : 0);
    for (int32_t i = 0; i < LocalCount; ++i) {
      if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
        ViewRecs.push_back(LocalRecs[size_t(i)]);
        ViewBBS.push_back(LeagueBBS);
      }
    }
  } else {
    ViewRecs.assign(LocalRecs.begin(), LocalRecs.begin() + LocalCount);
  }
  ViewCount = int32_t(ViewRecs.size());
  const int32_t today = Today();
  ViewOrder.clear();
  for (int32_t i = 0; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) ViewOrder.push_back(i);
  SortViewOrder();
  currentStamp = StampNow();
  currentValid = true;
}

namespace {

// Whether the view in place differs from what a build now would see only by the records last
// appended to vexil.dat.
bool OnlyAppendedSince(const TViewStamp& now) {
  TViewStamp was = currentStamp;
  if (!currentValid || appendVersion != now.version || was.version != appendFromVersion ||
      was.localCount != appendBase) {
    return false;
  }
  was.version = now.version;
  was.local = now.local;  // the array may have moved as it grew
  was.localCount = now.localCount;
  return was == now;
}

// The appended records put where a build would put them: after the view's records, and into
// the order by a merge, so that a few new games cost a pass over the order and not a sort.
void ExtendView() {
  const int32_t first = ViewCount;
  for (int32_t i = appendBase; i < LocalCount; ++i) {
    if (!LeagueView) {
      ViewRecs.push_back(LocalRecs[size_t(i)]);
    } else if (IsValidRec(i) && InLeague(LocalRecs[size_t(i)].BoardDate())) {
      ViewRecs.push_back(LocalRecs[size_t(i)]);
      ViewBBS.push_back(LeagueBBS);
    }
  }
  ViewCount = int32_t(ViewRecs.size());
  const int32_t today = Today();
  const size_t middle = ViewOrder.size();
  for (int32_t i = first; i < ViewCount; ++i)
    if (IsVisibleRec(i, today)) ViewOrder.push_back(i);
  std::sort(ViewOrder.begin() + std::ptrdiff_t(middle), ViewOrder.end(), ViewBefore);
  std::inplace_merge(ViewOrder.begin(), ViewOrder.begin() + std::ptrdiff_t(middle),
                     ViewOrder.end(), ViewBefore);
  currentStamp = StampNow();
}

}  // namespace

void UseView(bool league) {
  const TViewStamp now = StampNow();
  if (currentValid && LeagueView == league && currentStamp == now) return;
  if (LeagueView == league && OnlyAppendedSince(now)) {
    ExtendView();
    return;
  }
  if (otherView.valid && otherView.league == league && otherView.stamp == now) {
    SwapWithOther();
    return;
  }
  // The view in place is kept for a switch back; BuildView reuses the other one's memory.
  if (currentValid && currentStamp == now) SwapWithOther();
  BuildView(league);
}

bool IsValidRec(int32_t index) {
  return index >= 0 && index < LocalCount && size_t(index) < LocalRecs.size() &&
         InUse(LocalRecs[size_t(index)]);
}

bool IsVisibleRec(int32_t index, int32_t today) {
  if (index < 0 || size_t(index) >= ViewRecs.size()) return false;
  const TPlayRec& rec = ViewRecs[size_t(index)];
  return InUse(rec) && rec.BoardDate() <= today;
}

int32_t FindRec(std::string_view name, int32_t date) {
  for (int32_t i = 0; i < LocalCount; ++i) {
    const TPlayRec& rec = LocalRecs[size_t(i)];
    if (rec.BoardDate() == date && InUse(rec) && SameName(rec.Name(), name)) return i;
  }
  return -1;
}

bool SaveNewRec(const TPlayRec& rec, int32_t& index) {
  index = -1;
  TDataLock lock;
  // Appending without the lock could put two nodes' records at one index.
  if (!lock.Held()) return false;
  // Without every record in hand a second record for the board cannot be ruled out.
  bool complete;
  if (!LoadScoresChecked(complete) || !complete) return false;
  index = FindRec(rec.Name(), rec.BoardDate());
  if (index >= 0) return false;
  TFile file;
  if (!OpenScoreFile(true, file)) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  const int64_t position = size / PlayRecSize * PlayRecSize;
  if (!file.WriteAt(position, &rec, PlayRecSize)) return false;
  index = int32_t(position / PlayRecSize);
  return true;
}

bool RewriteRec(int32_t index, const TPlayRec& rec) {
  if (index < 0) return false;
  TFile file;
  if (!OpenScoreFile(false, file)) return false;
  // The league state byte is left as it is on disk: another node's exchange may have set it
  // since the game read the record, and the game never changes it.
  constexpr int64_t StateAt = offsetof(TPlayRec, Extra);
  const int64_t at = int64_t(index) * PlayRecSize;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&rec);
  return file.WriteAt(at, bytes, StateAt) &&
         file.WriteAt(at + StateAt + 1, bytes + StateAt + 1, PlayRecSize - StateAt - 1);
}

bool ViewBefore(int32_t a, int32_t b) {
  const TRankKey ka = RankKeyOf(a);
  const TRankKey kb = RankKeyOf(b);
  if (ka.high != kb.high) return ka.high < kb.high;
  if (ka.low != kb.low) return ka.low < kb.low;
  return TieBefore(a, b);
}

}  // namespace vexil
