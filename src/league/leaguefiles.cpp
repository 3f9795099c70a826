#include "league/leaguefiles.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/config.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "league/lineconn.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vexil {

const char* const LeagueStateFileName = "vexil.lgs";
const char* const LeagueRecordsFileName = "vexil.lgr";
const char* const LeagueBbsFileName = "vexil.lgb";

uint32_t League = 0;
int64_t Cursor = 0;
int64_t LastOK = 0;
int64_t LastTry = 0;
std::string LastError;
std::string LeagueCacheSig;

namespace {

// The outcome of an exchange that vexil.lgs could not take (the lock refused, the disk full).
struct TUnsavedOutcome {
  bool held = false;
  int64_t lastOK = 0;
  int64_t lastTry = 0;
  std::string lastError;
};

TUnsavedOutcome unsaved;

constexpr int32_t MaxTableBBS = 65000;
// vexil.lgr is read in pieces of this many records: the same result as one read of the whole
// file, without holding a second copy of it.
constexpr int64_t RecordsPerRead = 16384;
constexpr int64_t ReserveRecords = 1 << 20;

std::string PathOf(const char* name) { return HomeDir + name; }

int64_t WholeOr0(std::string_view s) {
  int64_t v = 0;
  return ParseInt64(s, v) ? v : 0;
}

// A league clock value as the file holds it, kept within a hundred million days of 1899: a
// damaged file must give neither a time that no date can be made of nor one whose distance to
// now overflows.
int64_t ClockOr0(std::string_view s) {
  constexpr int64_t Farthest = int64_t(100000000) * 86400;
  return std::clamp<int64_t>(WholeOr0(s), -Farthest, Farthest);
}

// When the file was last written, with its size: a rewrite in the same tick of a coarse file
// clock still shows, as long as the size changed.
std::string FileAge(const std::string& path) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(path, ec);
  const int64_t ticks = ec ? 0 : int64_t(written.time_since_epoch().count());
  return std::to_string(ticks) + ":" + std::to_string(FileSize(path));
}

void ClearLeagueState() {
  League = 0;
  Cursor = 0;
  LastOK = 0;
  LastTry = 0;
  LastError.clear();
}

bool LoadableRecord(const TLgRec& rec) {
  const uint16_t bbs = rec.LgBBS();
  return rec.LgPlay.Mark == PlayRecMark && rec.LgPlay.NameBytes[0] != 0 && bbs != 0 &&
         bbs != LeagueBBS && bbs < LeagueBBSNames.size() && !LeagueBBSNames[bbs].empty() &&
         !(bbs < LeagueBBSHidden.size() && LeagueBBSHidden[bbs]);
}

// Appends the loadable records of vexil.lgr to the league arrays; false when a read failed.
bool ReadLeagueRecords(TFile& file, int64_t count) {
  std::vector<TLgRec> block(size_t(std::min(count, RecordsPerRead)));
  for (int64_t first = 0; first < count; first += RecordsPerRead) {
    // Slots the league never filled may be a hole in the file: they are skipped, not read.
    first = std::max(first, file.DataFrom(first * LgRecSize) / LgRecSize);
    if (first >= count) break;
    const int64_t want = std::min(RecordsPerRead, count - first);
    const int64_t got = file.ReadAt(first * LgRecSize, block.data(), want * LgRecSize);
    if (got < 0) return false;
    const int64_t whole = got / LgRecSize;
    // The pages the block's records may go to made present at once, not faulted one by one.
    const auto prefault = [](int64_t records) {
      const size_t room = std::min(size_t(records), LeagueRecs.capacity() - LeagueRecs.size());
      PrefaultForWriting(LeagueRecs.data() + LeagueRecs.size(), room * sizeof(TPlayRec));
    };
    prefault(whole);
    for (int64_t i = 0; i < whole; ++i) {
      const TLgRec& rec = block[size_t(i)];
      if (!LoadableRecord(rec)) continue;
      // Room for the records still to come at once rather than by doubling: every page a
      // growing array touches anew costs a fault. Taken when the first record comes, so that
      // the empty slots before it cost no room, and bounded, as a file of mostly empty slots
      // loads few.
      if (LeagueRecs.size() == LeagueRecs.capacity()) {
        const size_t room = LeagueRecs.size() +
                            size_t(std::min<int64_t>(count - (first + i),
                                                     std::max<int64_t>(ReserveRecords,
                                                                       int64_t(LeagueRecs.size()))));
        LeagueRecs.reserve(room);
        LeagueRecBBS.reserve(room);
        prefault(whole - i);
      }
      LeagueRecs.push_back(rec.LgPlay);
      LeagueRecBBS.push_back(rec.LgBBS());
    }
    if (whole < want) break;  // the file ended early: what was read stands
  }
  return true;
}

// The records written to vexil.lgr pushed to the disk, before vexil.lgs (itself replaced with a
// flush) moves its cursor past them: after a power loss a cursor on disk never stands beyond
// records that are not, which would never be fetched again. False when they could not be; a
// file this process cannot write holds no records of its writing.
bool RecordsOnDisk() {
  const std::string path = PathOf(LeagueRecordsFileName);
  TFile file;
  if (!FileExists(path) || !file.Open(path, omReadWrite)) return true;
  return file.Flush();
}

}  // namespace

uint16_t TLgRec::LgBBS() const { return uint16_t(LgBBSLE[0] | LgBBSLE[1] << 8); }

void TLgRec::SetLgBBS(uint16_t v) {
  LgBBSLE[0] = uint8_t(v);
  LgBBSLE[1] = uint8_t(v >> 8);
}

int64_t NowSeconds() {
  const int64_t ms = NowMs();
  int64_t seconds = ms / 1000;
  int64_t rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --seconds;
  }
  if (rest > 500 || (rest == 500 && (seconds & 1) != 0)) ++seconds;
  return seconds;
}

double SecondsToDateTime(int64_t seconds) { return double(seconds) / 86400.0; }

void LoadLeagueState() {
  ClearLeagueState();
  std::string data;
  if (!ReadWholeFile(PathOf(LeagueStateFileName), data)) return;
  ForEachLine(data, [](std::string_view line) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string key = UpperAscii(TrimControls(line.substr(0, eq)));
    const std::string_view value = TrimControls(line.substr(eq + 1));
    if (key == "LEAGUE") {
      League = uint32_t(uint64_t(WholeOr0(value)));
    } else if (key == "CURSOR") {
      Cursor = WholeOr0(value);
    } else if (key == "LASTOK") {
      LastOK = ClockOr0(value);
    } else if (key == "LASTTRY") {
      LastTry = ClockOr0(value);
    } else if (key == "LASTERROR") {
      LastError = std::string(value);
    }
  });
  // Until the file has an outcome as new as ours, ours holds.
  if (!unsaved.held) return;
  if (LastTry >= unsaved.lastTry) {
    unsaved = {};
    return;
  }
  LastOK = std::max(LastOK, unsaved.lastOK);
  LastTry = unsaved.lastTry;
  LastError = unsaved.lastError;
}

bool SaveLeagueState() {
  const char* const end = LineBreak();
  const std::string text = "League=" + std::to_string(League) + end +
                           "Cursor=" + std::to_string(Cursor) + end +
                           "LastOK=" + std::to_string(LastOK) + end +
                           "LastTry=" + std::to_string(LastTry) + end +
                           "LastError=" + LastError + end;
  TDataLock lock;
  if (lock.Held() && RecordsOnDisk() && ReplaceFile(PathOf(LeagueStateFileName), text)) {
    unsaved = {};
    return true;
  }
  // Unsaved, the state stays as it is in memory for this run; the old file stays whole.
  unsaved = {true, LastOK, LastTry, LastError};
  return false;
}

uint32_t ReadLgsLeague() {
  std::string data;
  if (!ReadWholeFile(PathOf(LeagueStateFileName), data)) return 0;
  uint32_t league = 0;
  ForEachLine(data, [&](std::string_view line) {
    if (line.size() < 7 || UpperAscii(line.substr(0, 7)) != "LEAGUE=") return;
    league = uint32_t(uint64_t(WholeOr0(TrimControls(line.substr(7, 20)))));
  });
  return league;
}

std::string LeagueCacheSignature() {
  std::string sig = std::to_string(LeagueID) + "/" + std::to_string(LeagueBBS);
  for (const char* name : {LeagueRecordsFileName, LeagueBbsFileName}) {
    const std::string path = PathOf(name);
    if (FileExists(path)) sig += "/" + FileAge(path);
  }
  return sig;
}

void LoadLeagueBbsTable() {
  LeagueBBSNames.assign(1, std::string());
  LeagueBBSHidden.assign(1, false);
  std::string data;
  if (!ReadWholeFile(PathOf(LeagueBbsFileName), data)) return;
  ForEachLine(data, [](std::string_view line) {
    const int64_t n = TabInt(line, 1, 0);
    if (n < 1 || n > MaxTableBBS) return;
    if (size_t(n) >= LeagueBBSNames.size()) {
      LeagueBBSNames.resize(size_t(n) + 1);
      LeagueBBSHidden.resize(size_t(n) + 1, false);
    }
    LeagueBBSHidden[size_t(n)] = (TabInt(line, 2, 0) & 1) != 0;
    LeagueBBSNames[size_t(n)] = CleanText(TabField(line, 3), MaxNameLength);
  });
}

bool LoadLeagueScores() {
  const std::string sig = LeagueCacheSignature();
  if (sig == LeagueCacheSig) return false;
  LeagueCacheSig = sig;
  LeagueRecs.clear();
  LeagueRecBBS.clear();
  LeagueRecCount = 0;
  LoadLeagueBbsTable();
  if (ReadLgsLeague() != LeagueID) return true;
  const std::string path = PathOf(LeagueRecordsFileName);
  if (!FileExists(path)) return true;
  TFile file;
  if (!file.Open(path, omRead)) {
    LeagueCacheSig.clear();
    return true;
  }
  const int64_t size = file.Size();
  const int64_t count = size > 0 ? size / LgRecSize : 0;
  if (!ReadLeagueRecords(file, count)) {
    // As a failed read of the whole file: nothing of it counts.
    LeagueRecs.clear();
    LeagueRecBBS.clear();
  }
  LeagueRecCount = int32_t(LeagueRecs.size());
  return true;
}

bool OpenLeagueRecords(TFile& file) {
  if (!file.Open(PathOf(LeagueRecordsFileName), omCreate)) return false;
  // Slots are written by index, far apart: where the file system leaves it to the program
  // (Windows), the file is marked sparse so that the slots between take no room on disk and are
  // not read at a load. A file system that cannot mark it still takes the records.
  file.MakeSparse();
  return true;
}

void ResetLeagueFiles() {
  DeleteFileAt(PathOf(LeagueRecordsFileName));
  DeleteFileAt(PathOf(LeagueBbsFileName));
  Cursor = 0;
  LeagueCacheSig.clear();
}

void InitLeagueFiles() {
  ClearLeagueState();
  unsaved = {};
  LeagueCacheSig.clear();
  OnLoadLeagueRecs = LoadLeagueScores;
}

}  // namespace vexil
