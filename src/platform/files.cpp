#include "platform/files.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/process.h"

namespace vexil {

// In the build's own body:
std::string OsProgramPath();
// Gives temp the permission bits that a replaced file should have.
bool CopyModeForReplace(const std::string& existing, const std::string& temp, bool ownerOnly);
// The file a path ends at once every symbolic link on the way is followed (the path itself when
// it is no link, or names nothing).
std::string OsFinalPath(const std::string& path);
int OsLastError();
std::string OsErrorText(int code);
// Whether the system's error code says that the disk (or the user's quota) has no room left.
bool OsNoRoom(int code);
// Called by the body's TFile::Open with its outcome and the system's error code.
void NoteOpenResult(TOpenFailure failure, int code);
// Called by the body when a write or a directory creation failed, with the system's error code.
void NoteFileFailure(int code);

namespace {

thread_local int lastFileError = 0;
thread_local bool lastNotAFile = false;
thread_local int64_t lastTooLargeBound = -1;  // -1: the last failure was not a file too large
thread_local TOpenFailure lastOpenFailure = ofNone;

void NoteFileError() {
  lastFileError = OsLastError();
  lastNotAFile = false;
  lastTooLargeBound = -1;
}

struct TProgramLocation {
  bool known = false;
  std::string path;
  std::string dir;
};

TProgramLocation& Location() {
  static TProgramLocation location;
  if (!location.known) {
    location.path = OsProgramPath();
    const size_t cut = location.path.find_last_of("/\\");
    location.dir = cut == std::string::npos ? std::string() : location.path.substr(0, cut + 1);
    location.known = true;
  }
  return location;
}

}  // namespace

std::string ProgramPath() { return Location().path; }
std::string ProgramDir() { return Location().dir; }

void SetProgramDir(const std::string& dir) {
  TProgramLocation& location = Location();
  location.dir = dir;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') location.dir += PathSeparator();
}

void NoteOpenResult(TOpenFailure failure, int code) {
  lastOpenFailure = failure;
  if (failure == ofNone) return;
  lastFileError = code;
  lastNotAFile = failure == ofNotAFile;
  lastTooLargeBound = -1;
}

void NoteFileFailure(int code) {
  lastFileError = code;
  lastNotAFile = false;
  lastTooLargeBound = -1;
}

TOpenFailure LastOpenFailure() { return lastOpenFailure; }

TFile::TFile(TFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

TFile& TFile::operator=(TFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

TFile::~TFile() { Close(); }

bool TFile::IsOpen() const { return handle_ != -1; }

TReadOutcome ReadFileUpTo(const std::string& path, int64_t maxBytes, std::string& data) {
  TFile file;
  if (!file.Open(path, omRead)) return roUnopened;
  data.clear();
  char buffer[65536];
  int64_t offset = 0;
  for (;;) {
    // One byte beyond the bound tells a file too large from one exactly as large.
    const int64_t want = std::min<int64_t>(int64_t(sizeof buffer), maxBytes + 1 - offset);
    const int64_t n = file.ReadAt(offset, buffer, want);
    if (n < 0) {
      NoteFileError();
      data.clear();
      return roFailed;
    }
    if (n == 0) return roRead;
    if (offset + n > maxBytes) {
      data.clear();
      lastFileError = 0;
      lastNotAFile = false;
      lastTooLargeBound = maxBytes;
      return roTooLarge;
    }
    data.append(buffer, size_t(n));
    offset += n;
  }
}

bool ReadWholeFile(const std::string& path, std::string& data) {
  return ReadFileUpTo(path, INT64_MAX - 1, data) == roRead;
}

bool ReplaceFile(const std::string& path, const std::string& data, bool ownerOnly) {
  // A link is the sysop's way of keeping the file elsewhere: replace what it names.
  const std::string target = OsFinalPath(path);
  // The process id keeps other nodes out of our temporary file, the serial number our own
  // earlier calls; one left by a dead process that had our id is ours to drop.
  static std::atomic<uint32_t> serial{0};
  const std::string temp =
      target + "." + std::to_string(ProcessId()) + "-" + std::to_string(serial++) + ".new";
  DeleteFileAt(temp);
  bool ok;
  {
    TFile file;
    // Owner-only from the first byte: the old file may hold a credential.
    ok = file.Open(temp, omCreateNew);
    if (ok && !(file.WriteAt(0, data.data(), int64_t(data.size())) && file.Flush())) {
      NoteFileError();
      ok = false;
    }
  }
  if (ok && !(CopyModeForReplace(target, temp, ownerOnly) && RenameFileTo(temp, target))) {
    NoteFileError();
    ok = false;
  }
  if (!ok) DeleteFileAt(temp);
  return ok;
}

std::string FileErrorText() {
  if (lastTooLargeBound >= 0) return "larger than " + std::to_string(lastTooLargeBound) + " bytes";
  return lastNotAFile ? "not a regular file" : OsErrorText(lastFileError);
}

bool NoRoomLeft() { return lastTooLargeBound < 0 && !lastNotAFile && OsNoRoom(lastFileError); }

bool RemoveTree(const std::string& path) {
  switch (EntryKind(path)) {
    case pkNone: return true;
    case pkDir: {
      std::vector<std::string> names;
      ListDir(path, names);
      for (const std::string& name : names) RemoveTree(path + PathSeparator() + name);
      return RemoveDir(path);
    }
    default:
      // A link to a directory is a directory to Windows' removal calls.
      return DeleteFileAt(path) || RemoveDir(path);
  }
}

}  // namespace vexil
