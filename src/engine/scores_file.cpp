#include "engine/scores_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/config.h"
#include "engine/scores_internal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vexil {

std::vector<TPlayRec> LocalRecs;
int32_t LocalCount = 0;
std::vector<TPlayRec> LeagueRecs;
int32_t LeagueRecCount = 0;
std::vector<uint16_t> LeagueRecBBS;
std::vector<std::string> LeagueBBSNames;
std::vector<bool> LeagueBBSHidden;

namespace scorestore {

const char* const ScoreFileName = "vexil.dat";

}  // namespace scorestore

using namespace scorestore;

namespace {

// Whether the first count records of the file are those in LocalRecs, read in pieces so that
// an unchanged file costs no second copy of it.
constexpr int64_t Piece = 1024;

std::vector<TPlayRec>& PieceBuffer() {
  static std::vector<TPlayRec> piece(Piece);
  return piece;
}

// The runs of LocalRecs that the last read set empty without reading them (a sparse file's
// holes), as [first, end) in ascending order, and the array they are runs of. Nothing writes an
// empty slot in memory, so while the array is the same a reload need not look at them: their
// pages, handed back to the system, are not made present again for nothing.
struct TEmptyRuns {
  const TPlayRec* array = nullptr;
  std::vector<std::pair<int64_t, int64_t>> runs;
};
TEmptyRuns emptyRuns;

// Records from `from` on are read (or dropped) anew: no run of them is known empty any more.
void ForgetEmptyRunsFrom(int64_t from) {
  auto& runs = emptyRuns.runs;
  while (!runs.empty() && runs.back().first >= from) runs.pop_back();
  if (!runs.empty()) runs.back().second = std::min(runs.back().second, from);
}

bool KnownEmpty(int64_t first, int64_t end) {
  if (emptyRuns.array != LocalRecs.data() || LocalRecs.size() < size_t(end)) return false;
  const auto& runs = emptyRuns.runs;
  const auto run = std::upper_bound(runs.begin(), runs.end(), std::make_pair(first, INT64_MAX));
  return run != runs.begin() && std::prev(run)->second >= end;
}

// Whether held records first..first + n - 1 are all empty slots of zero bytes.
bool HeldAreZero(int64_t first, int64_t n) {
  if (n <= 0 || KnownEmpty(first, first + n)) return true;
  static const TPlayRec zeros[Piece] = {};
  for (int64_t at = first; at < first + n; at += Piece)
    if (std::memcmp(&LocalRecs[size_t(at)], zeros,
                    size_t(std::min(Piece, first + n - at)) * sizeof(TPlayRec)) != 0)
      return false;
  return true;
}

// Whether held records from..to - 1 are the file's there, read in pieces.
bool SameRecordsAsHeld(TFile& file, int64_t from, int64_t to) {
  std::vector<TPlayRec>& piece = PieceBuffer();
  for (int64_t at = from; at < to; at += Piece) {
    const int64_t n = std::min(Piece, to - at);
    if (file.ReadAt(at * PlayRecSize, piece.data(), n * PlayRecSize) != n * PlayRecSize ||
        std::memcmp(piece.data(), &LocalRecs[size_t(at)], size_t(n) * sizeof(TPlayRec)) != 0)
      return false;
  }
  return true;
}

// Record indices of a file from `from` up to count that hold data, as [first, end) spans; what
// lies between them is a hole of a sparse file (empty slots, never written). A dense file is one
// span.
template <class Span>
bool ForEachDataSpan(TFile& file, int64_t from, int64_t count, Span span) {
  for (int64_t at = from; at < count;) {
    const int64_t data = file.DataFrom(at * PlayRecSize);
    const int64_t first = std::min(count, data / PlayRecSize);
    // A record that begins in a hole and ends in data is read whole; so is, at the least, the
    // record data begins in, whatever the system says of the hole after it.
    const int64_t end =
        first >= count ? count
                       : std::clamp((file.HoleFrom(data) + PlayRecSize - 1) / PlayRecSize,
                                    first + 1, count);
    if (!span(at, first, end)) return false;
    at = end;
  }
  return true;
}

bool SameAsHeld(TFile& file, int64_t count) {
  if (count > LocalCount || LocalRecs.size() < size_t(count)) return false;
  // Holes read as empty slots: only the held records there need looking at.
  return ForEachDataSpan(file, 0, count, [&](int64_t hole, int64_t first, int64_t end) {
    return HeldAreZero(hole, first - hole) && SameRecordsAsHeld(file, first, end);
  });
}

// Appends n empty slots to LocalRecs (within its room) a piece at a time, handing each piece's
// pages back to the system at once: the hole of a sparse file costs neither the time of reading
// it nor memory.
void AppendEmptySlots(int64_t n) {
  if (n <= 0) return;
  // Pieces of whole large pages (4 MB).
  constexpr int64_t EmptyPiece = 64 * Piece;
  const int64_t first = int64_t(LocalRecs.size());
  PrepareZeroedRun(LocalRecs.data() + first, size_t(n) * sizeof(TPlayRec));
  for (int64_t done = 0; done < n; done += EmptyPiece) {
    const size_t at = LocalRecs.size();
    const size_t k = size_t(std::min(EmptyPiece, n - done));
    LocalRecs.resize(at + k);
    ReleaseZeroedPages(&LocalRecs[at], k * sizeof(TPlayRec));
  }
  if (emptyRuns.array != LocalRecs.data()) emptyRuns = {LocalRecs.data(), {}};
  emptyRuns.runs.emplace_back(first, first + n);
}

// Appends the file's records from LocalRecs.size() up to count piece by piece, as growing the
// array first would write every new record twice (zeroed, then read); gives false at the first
// short read. Each piece goes to the sink, when there is one, as soon as it is in.
bool AppendRecords(TFile& file, int64_t count, TReadSink* sink) {
  std::vector<TPlayRec>& piece = PieceBuffer();
  int64_t at = int64_t(LocalRecs.size());
  while (at < count) {
    const int64_t n = std::min(Piece, count - at);
    const int64_t got = file.ReadAt(at * PlayRecSize, piece.data(), n * PlayRecSize);
    const int64_t whole = got > 0 ? got / PlayRecSize : 0;
    LocalRecs.insert(LocalRecs.end(), piece.begin(), piece.begin() + std::ptrdiff_t(whole));
    if (sink) sink->Piece(int32_t(at), int32_t(whole));
    at += whole;
    if (whole < n) return false;
  }
  return true;
}

// ReadRecordsFrom for a file with holes: the records of its data are read, its holes become
// empty slots without a read.
int64_t ReadSparseFrom(TFile& file, int64_t from, int64_t count, TReadSink* sink) {
  LocalRecs.resize(size_t(from));
  ForEachDataSpan(file, from, count, [&](int64_t hole, int64_t first, int64_t end) {
    AppendEmptySlots(first - hole);
    return AppendRecords(file, end, sink);
  });
  return int64_t(LocalRecs.size()) - from;
}

// Reads the records from `from` up to count into LocalRecs, which holds at least the first
// `from`; gives the number read, which stops at the first short read. What the array held is read
// over in place; the rest is appended piece by piece (AppendRecords). Each piece goes to the
// sink, when there is one, as soon as it is in.
int64_t ReadRecordsFrom(TFile& file, int64_t from, int64_t count, TReadSink* sink = nullptr) {
  ForgetEmptyRunsFrom(from);
  if (LocalRecs.capacity() < size_t(count)) LocalRecs.reserve(RoomFor(count));
  if (file.HoleFrom(from * PlayRecSize) < count * PlayRecSize)
    return ReadSparseFrom(file, from, count, sink);
  // The records not held yet go into memory new to the array, whose pages would otherwise be
  // faulted in one at a time as the copy reaches them.
  if (LocalRecs.size() < size_t(count))
    PrefaultForWriting(LocalRecs.data() + LocalRecs.size(),
                       (size_t(count) - LocalRecs.size()) * sizeof(TPlayRec));
  int64_t at = from;
  const int64_t inPlace = std::min(count, int64_t(LocalRecs.size()));
  if (inPlace > at) {
    const int64_t got =
        file.ReadAt(at * PlayRecSize, &LocalRecs[size_t(at)], (inPlace - at) * PlayRecSize);
    const int64_t whole = got > 0 ? got / PlayRecSize : 0;
    if (sink) sink->Piece(int32_t(at), int32_t(whole));
    at += whole;
    if (at < inPlace) {
      LocalRecs.resize(size_t(at));
      return at - from;
    }
  }
  LocalRecs.resize(size_t(at));
  AppendRecords(file, count, sink);
  return int64_t(LocalRecs.size()) - from;
}

// Why the records of vexil.dat could not be held at the last load; empty when they were.
std::string holdProblem;

}  // namespace

TScoreRead ReadScoreFile(TReadSink* wholeReads) {
  TScoreRead read;
  const bool heldAny = LocalCount != 0 || !LocalRecs.empty();
  if (!FileExists(HomeDir + ScoreFileName)) {
    if (heldAny) read.change = fcReplaced;
    ForgetEmptyRunsFrom(0);
    LocalRecs.clear();
    LocalCount = 0;
    read.complete = true;
    return read;
  }
  TFile file;
  if (!OpenDataFileToRead(ScoreFileName, file)) {
    if (heldAny) read.change = fcReplaced;
    ForgetEmptyRunsFrom(0);
    LocalRecs.clear();
    LocalCount = 0;
    read.opened = false;
    return read;
  }
  const int64_t size = file.Size();
  // A torn tail (an append cut short) is not a record. Record indices are 32-bit.
  if (size / PlayRecSize > INT32_MAX) throw std::length_error(CannotHoldText(size / PlayRecSize));
  const int64_t count = std::max<int64_t>(size, 0) / PlayRecSize;
  if (size >= 0 && count == LocalCount && SameAsHeld(file, count)) {
    LocalRecs.resize(size_t(count));
    read.complete = true;
    return read;
  }
  // Another node's game (or the caller's own, just saved) is an append: only the new records
  // are read, and the view can take them in as they are.
  const int32_t held = LocalCount;
  if (size >= 0 && count > held && SameAsHeld(file, held)) {
    LocalRecs.resize(size_t(held));
    // Every record is new to a first read.
    TReadSink* const sink = held == 0 ? wholeReads : nullptr;
    if (sink) sink->Start(int32_t(count));
    LocalCount = held + int32_t(ReadRecordsFrom(file, held, count, sink));
    if (sink) sink->End(LocalCount);
    read.change = fcAppended;
    read.appendedFrom = held;
    read.complete = LocalCount == count;
    return read;
  }
  read.change = fcReplaced;
  LocalCount = 0;
  // Read over what the array held: only a longer file costs the array's growth.
  if (LocalRecs.size() > size_t(count)) LocalRecs.resize(size_t(count));
  if (wholeReads) wholeReads->Start(int32_t(count));
  LocalCount = int32_t(ReadRecordsFrom(file, 0, count, wholeReads));
  if (wholeReads) wholeReads->End(LocalCount);
  read.complete = size >= 0 && LocalCount == count;
  return read;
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

bool ScoreFileFits(std::string& problem) {
  problem.clear();
  TFile file;
  if (!OpenDataFileToRead(ScoreFileName, file)) return true;  // nothing to hold
  const int64_t slots = std::max<int64_t>(file.Size(), 0) / PlayRecSize;
  if (slots > INT32_MAX) {
    problem = CannotHoldText(slots);
    return false;
  }
  // The room the first load takes, taken now.
  try {
    if (LocalRecs.capacity() < size_t(slots)) LocalRecs.reserve(RoomFor(slots));
  } catch (const std::bad_alloc&) {
    problem = CannotHoldText(slots);
    return false;
  }
  return true;
}

std::string ScoreHoldProblem() { return holdProblem; }

std::string scorestore::CannotHoldText(int64_t slots) {
  return HomeDir + ScoreFileName + " holds " + std::to_string(slots) + " record slots (" +
         std::to_string(slots * PlayRecSize) + " bytes), more than this node can hold in memory";
}

void scorestore::HeldAll() { holdProblem.clear(); }

void scorestore::HoldFailed(std::string problem) {
  holdProblem = std::move(problem);
  // The records that could not all be held are none, with the memory they took given back.
  ForgetEmptyRunsFrom(0);
  std::vector<TPlayRec>().swap(LocalRecs);
  LocalCount = 0;
}

bool AppendRec(const TPlayRec& rec, int32_t& index) {
  index = -1;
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

}  // namespace vexil
