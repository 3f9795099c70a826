#include <windows.h>

#include "platform/files.h"

namespace vexil {

namespace {

HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

DWORD Attributes(const std::string& path) { return GetFileAttributesA(path.c_str()); }

}  // namespace

std::string OsProgramPath() {
  char buffer[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, buffer, DWORD(sizeof buffer));
  return std::string(buffer, n);
}

bool CopyModeForReplace(const std::string&, const std::string&, bool) { return true; }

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

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool DeleteFileAt(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool RenameFileTo(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool MakeDir(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0; }
bool RemoveDir(const std::string& path) { return RemoveDirectoryA(path.c_str()) != 0; }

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
  if (h == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(h);
  return true;
}

void TFile::Close() {
  if (handle_ != -1) CloseHandle(H(handle_));
  handle_ = -1;
}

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
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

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
    if (!WriteFile(H(handle_), static_cast<const char*>(buffer) + done, DWORD(want), &n, &ov))
      return false;
    if (n == 0) return false;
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

bool TFile::Truncate(int64_t size) {
  if (handle_ == -1) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  return SetFilePointerEx(H(handle_), at, nullptr, FILE_BEGIN) && SetEndOfFile(H(handle_));
}

bool TFile::Flush() { return handle_ != -1 && FlushFileBuffers(H(handle_)); }

}  // namespace vexil
