#include "engine/scores_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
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

bool SameAsHeld(TFile& file, int64_t count) {
  if (count > LocalCount || LocalRecs.size() < size_t(count)) return false;
  std::vector<TPlayRec>& piece = PieceBuffer();
  for (int64_t at = 0; at < count; at += Piece) {
    const int64_t n = std::min(Piece, count - at);
    if (file.ReadAt(at * PlayRecSize, piece.data(), n * PlayRecSize) != n * PlayRecSize ||
        std::memcmp(piece.data(), &LocalRecs[size_t(at)], size_t(n) * sizeof(TPlayRec)) != 0)
      return false;
  }
  return true;
}

// Reads the records from `from` up to count into LocalRecs, which holds at least the first
// `from`; gives the number read, which stops at the first short read. What the array held is read
// over in place; the rest is appended piece by piece, as growing the array first would write
// every new record twice (zeroed, then read). Each piece goes to the sink, when there is one, as
// soon as it is in.
int64_t ReadRecordsFrom(TFile& file, int64_t from, int64_t count, TReadSink* sink = nullptr) {
  if (LocalRecs.capacity() < size_t(count)) LocalRecs.reserve(RoomFor(count));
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
  std::vector<TPlayRec>& piece = PieceBuffer();
  while (at < count) {
    const int64_t n = std::min(Piece, count - at);
    const int64_t got = file.ReadAt(at * PlayRecSize, piece.data(), n * PlayRecSize);
    const int64_t whole = got > 0 ? got / PlayRecSize : 0;
    LocalRecs.insert(LocalRecs.end(), piece.begin(), piece.begin() + std::ptrdiff_t(whole));
    if (sink) sink->Piece(int32_t(at), int32_t(whole));
    at += whole;
    if (whole < n) break;
  }
  return at - from;
}

}  // namespace

TScoreRead ReadScoreFile(TReadSink* wholeReads) {
  TScoreRead read;
  const bool heldAny = LocalCount != 0 || !LocalRecs.empty();
  if (!FileExists(HomeDir + ScoreFileName)) {
    if (heldAny) read.change = fcReplaced;
    LocalRecs.clear();
    LocalCount = 0;
    read.complete = true;
    return read;
  }
  TFile file;
  if (!OpenDataFileToRead(ScoreFileName, file)) {
    if (heldAny) read.change = fcReplaced;
    LocalRecs.clear();
    LocalCount = 0;
    read.opened = false;
    return read;
  }
  const int64_t size = file.Size();
  // A torn tail (an append cut short) is not a record.
  const int64_t count = std::min<int64_t>(std::max<int64_t>(size, 0) / PlayRecSize, INT32_MAX);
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
