/*
 * Implements the file layer over the Win32 ANSI calls: path queries, renames, directories, stamps
 * and listings, and TFile's positioned reads and writes with sparse-range queries. Failures of
 * opens, moves, directory making and writes are reported through NoteOpenResult or NoteFileFailure
 * with the Windows error code, and OpenFailureOf sorts open errors into kinds. TFile holds a Win32
 * handle in an intptr_t that is -1 while closed, and Open closes any earlier handle before trying.
 * Reads and writes pass their offset in an OVERLAPPED on each call.
 */
#include <windows.h>
#include <winioctl.h>

#include <algorithm>

#include "platform/files.h"

#include "platform/clock.h"

namespace vexil {

namespace {

// A handle_ of -1 has the same bit pattern as INVALID_HANDLE_VALUE.
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// path is only consulted to tell the access-denied cases apart.
TOpenFailure OpenFailureOf(const std::string& path, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ofMissing;
    case ERROR_WRITE_PROTECT: return ofRefused;
    case ERROR_ACCESS_DENIED: {
      // Also what a file about to be deleted gives for a moment; a directory or a file marked
      // read-only gives it for good, and so does a name that is not there at all (the directory
      // takes no new file).
      const DWORD a = Attributes(path);
      if (a == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = GetLastError();
        return why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ? ofRefused : ofOther;
      }
      if (a & FILE_ATTRIBUTE_DIRECTORY) return ofNotAFile;
      return a & FILE_ATTRIBUTE_READONLY ? ofRefused : ofOther;
    }
    default: return ofOther;
  }
}

}  // namespace

void NoteOpenResult(TOpenFailure failure, int code);
void NoteFileFailure(int code);

// On failure the count is 0, giving an empty text; a path too long for the buffer comes back
// truncated to the buffer's size.
std::string OsProgramPath() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, DWORD(sizeof buffer));
  return std::string(buffer, n);
}

bool CopyModeForReplace(const std::string&, const std::string&, bool) { return true; }

// Only reparse points (links, junctions) are resolved; any other path, or one that cannot be
// opened or resolved, comes back unchanged. FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened,
// and access 0 asks for no read or write rights.
std::string OsFinalPath(const std::string& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;
  char buffer[MAX_PATH * 4];
  const DWORD n = GetFinalPathNameByHandleA(h, buffer, DWORD(sizeof buffer),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  // A count at or above the buffer's size means it was too small, and the call then gives the size
  // needed.
  if (n == 0 || n >= sizeof buffer) return path;
  std::string final(buffer, n);
  // "\\?\C:\..." back to the plain form; a share's "\\?\UNC\..." is kept as it is.
  if (final.rfind("\\\\?\\", 0) == 0 && final.rfind("\\\\?\\UNC\\", 0) != 0) final.erase(0, 4);
  return final;
}

int OsLastError() { return int(GetLastError()); }

// Trailing CR, LF and full stops are cut from the system message; a code without a message gives
// "error N".
std::string OsErrorText(int code) {
  char buffer[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           DWORD(code), 0, buffer, DWORD(sizeof buffer), nullptr);
  while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == '.')) --n;
  if (n == 0) return "error " + std::to_string(code);
  return std::string(buffer, n);
}

bool OsNoRoom(int code) {
  return DWORD(code) == ERROR_DISK_FULL || DWORD(code) == ERROR_HANDLE_DISK_FULL;
}

char PathSeparator() { return '\\'; }
const char* LineBreak() { return "\r\n"; }

bool FileExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirExists(const std::string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

// The reparse bit is tested before the directory bit, so a junction or a link to a directory is
// pkOther, never pkDir.
TPathKind EntryKind(const std::string& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return pkNone;
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return pkOther;
  return (a & FILE_ATTRIBUTE_DIRECTORY) ? pkDir : pkFile;
}

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFileAt(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool RenameFileTo(const std::string& from, const std::string& to) {
  // Windows refuses for a moment while another process replaces the same file.
  for (int tries = 1;; ++tries) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    const DWORD error = GetLastError();
    // Only these two errors are retried: 50 tries with 2 ms sleeps between, about 98 ms of
    // sleeping before a lasting refusal gives false.
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == 50)
      return false;
    SleepMs(2);
  }
}

// Unlike RenameFileTo, this fails when to exists and makes one try only.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), 0)) return true;
  NoteFileFailure(int(GetLastError()));
  return false;
}

namespace {
// Per thread, so MakeDirRefused answers for the calling thread's own last MakeDir.
thread_local bool makeDirRefused = false;
}  // namespace

bool MakeDir(const std::string& path) {
  const bool made = CreateDirectoryA(path.c_str(), nullptr) != 0;
  // Read at once, before any other call can change the thread's last error.
  const DWORD error = GetLastError();
  // Access denied is also what a name about to be deleted gives for a moment: only a
  // write-protected medium, or a disk without room, is refused for good.
  makeDirRefused = !made && (error == ERROR_WRITE_PROTECT || OsNoRoom(int(error)));
  if (!made) NoteFileFailure(int(error));
  return made;
}

bool MakeDirRefused() { return makeDirRefused; }
bool RemoveDir(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

namespace {

// 10000 ticks of 100 ns make a millisecond; a time before 1970 gives a negative value.
int64_t FileTimeUtcMs(const FILETIME& t) {
  const int64_t ticks = int64_t(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  // 100 ns steps since 1601-01-01; 1970-01-01 is 11644473600 seconds later.
  return ticks / 10000 - int64_t(11644473600) * 1000;
}

}  // namespace

// The id joins creation time, last-write time and the directory bit (0 or 16) with colons, so a
// rewrite that moves the write time, or a replacement with a new creation time, changes it.
bool StampOf(const std::string& path, TEntryStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
  const auto n = [](uint64_t v) { return std::to_string(v); };
  stamp.id = n(uint64_t(data.ftCreationTime.dwHighDateTime) << 32 |
               data.ftCreationTime.dwLowDateTime) +
             ":" + n(uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 |
                     data.ftLastWriteTime.dwLowDateTime) +
             ":" + n(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  stamp.modifiedUtcMs = FileTimeUtcMs(data.ftLastWriteTime);
  return true;
}

bool ListDir(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((path + "\\*").c_str(), &found);
  // A directory with no entries reports ERROR_FILE_NOT_FOUND and counts as listed, with no names;
  // any other failure gives false.
  if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(h, &found));
  FindClose(h);
  return true;
}

// omRead opens read-only and every other mode adds write access; omCreate opens or creates,
// omCreateNew fails when the file exists, and any other mode needs an existing file. All share
// modes are granted, so other processes may read, write, rename or delete the file meanwhile.
bool TFile::Open(const std::string& path, TOpenMode mode) {
  Close();
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode != omRead) access |= GENERIC_WRITE;
  if (mode == omCreate) disposition = OPEN_ALWAYS;
  if (mode == omCreateNew) disposition = CREATE_NEW;
  HANDLE h = CreateFileA(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    NoteOpenResult(OpenFailureOf(path, error), int(error));
    return false;
  }
  // A device name (a pipe, a port) is never a data file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    SetLastError(ERROR_INVALID_FUNCTION);
    NoteOpenResult(ofNotAFile, int(ERROR_INVALID_FUNCTION));
    return false;
  }
  NoteOpenResult(ofNone, 0);
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

void TFile::Close() {
  if (handle_ != -1) CloseHandle(H(handle_));
  handle_ = -1;
}

// Reads in pieces of at most 1 GiB, which fits a DWORD, until count bytes are in or the file ends:
// 3 GiB from offset 0 reads at 0, 1 GiB and 2 GiB. The count is short at the end; any other
// failure gives -1, even after some pieces.
int64_t TFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (handle_ == -1) return -1;
  int64_t done = 0;
  while (done < count) {
    OVERLAPPED ov{};
    const int64_t at = offset + done;
    ov.Offset = DWORD(at & 0xFFFFFFFF);
    ov.OffsetHigh = DWORD(at >> 32);
    const int64_t want = count - done > 0x40000000 ? 0x40000000 : count - done;
    DWORD n = 0;
    if (!ReadFile(H(handle_), static_cast<char*>(buffer) + done, DWORD(want), &n, &ov)) {
      // With an offset given through OVERLAPPED, a read at or past the end fails with
      // ERROR_HANDLE_EOF instead of giving 0 bytes, so both mean the end.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

// A piece that takes zero bytes is noted as a full disk; on any failure, pieces written before it
// stay in the file.
bool TFile::WriteAt(int64_t offset, const void* buffer, int64_t count) {
  if (handle_ == -1) return false;
  int64_t done = 0;
  while (done < count) {
    OVERLAPPED ov{};
    const int64_t at = offset + done;
    ov.Offset = DWORD(at & 0xFFFFFFFF);
    ov.OffsetHigh = DWORD(at >> 32);
    const int64_t want = count - done > 0x40000000 ? 0x40000000 : count - done;
    DWORD n = 0;
    if (!WriteFile(H(handle_), static_cast<const char*>(buffer) + done, DWORD(want), &n, &ov)) {
      NoteFileFailure(int(GetLastError()));
      return false;
    }
    if (n == 0) {
      NoteFileFailure(int(ERROR_DISK_FULL));
      return false;
    }
    done += n;
  }
  return true;
}

int64_t TFile::Size() {
  if (handle_ == -1) return -1;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) return -1;
  return size.QuadPart;
}

namespace {

// The first range of the file from offset to size that holds data: false when the system cannot
// tell; none when no data follows offset.
bool FirstAllocatedRange(HANDLE h, int64_t offset, int64_t size,
                         FILE_ALLOCATED_RANGE_BUFFER& range, bool& none) {
  FILE_ALLOCATED_RANGE_BUFFER query{};
  query.FileOffset.QuadPart = offset;
  query.Length.QuadPart = size - offset;
  DWORD got = 0;
  if (!DeviceIoControl(h, FSCTL_QUERY_ALLOCATED_RANGES, &query, sizeof query, &range,
                       sizeof range, &got, nullptr) &&
      GetLastError() != ERROR_MORE_DATA)
    return false;
  // Fewer bytes than one entry mean no allocated range in offset..size; ERROR_MORE_DATA only says
  // more ranges follow, and the first is all that is asked for.
  none = got < sizeof range;
  return true;
}

}  // namespace

// The first offset at or after offset holding data: size when only unallocated space follows,
// offset itself when the file ends there or the query fails. A range starting at 4096 with offset
// 100 gives 4096.
int64_t TFile::DataFrom(int64_t offset) {
  const int64_t size = Size();
  if (size <= offset) return offset;
  FILE_ALLOCATED_RANGE_BUFFER range{};
  bool none = false;
  if (!FirstAllocatedRange(H(handle_), offset, size, range, none)) return offset;
  if (none) return size;
  return std::max(offset, int64_t(range.FileOffset.QuadPart));
}

// The first offset at or after offset without data: offset when it lies in a hole, the end of the
// range containing it otherwise, and size when the query fails. A range 0..65536 with offset 100
// gives 65536.
int64_t TFile::HoleFrom(int64_t offset) {
  const int64_t size = Size();
  if (size <= offset) return std::max(offset, size);
  FILE_ALLOCATED_RANGE_BUFFER range{};
  bool none = false;
  if (!FirstAllocatedRange(H(handle_), offset, size, range, none)) return size;
  if (none || range.FileOffset.QuadPart > offset) return offset;
  return std::min(size, int64_t(range.FileOffset.QuadPart + range.Length.QuadPart));
}

// On a file not marked sparse, the range queries report the whole file as one allocated range.
bool TFile::MakeSparse() {
  if (handle_ == -1) return false;
  DWORD got = 0;
  return DeviceIoControl(H(handle_), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
}

// This moves the shared file pointer, which ReadAt and WriteAt never use, since they pass their
// own offsets.
bool TFile::Truncate(int64_t size) {
  if (handle_ == -1) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  return SetFilePointerEx(H(handle_), at, nullptr, FILE_BEGIN) && SetEndOfFile(H(handle_));
}

// A closed file gives false, the same as a failed flush.
bool TFile::Flush() { return handle_ != -1 && FlushFileBuffers(H(handle_)); }

}  // namespace vexil
