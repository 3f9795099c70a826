#include "platform/files.h"

#include <utility>

namespace vexil {

std::string OsProgramPath();  // in the build's own body
// Gives temp the permission bits that a replaced file should have.
bool CopyModeForReplace(const std::string& existing, const std::string& temp, bool ownerOnly);

namespace {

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

bool ReadWholeFile(const std::string& path, std::string& data) {
  TFile file;
  if (!file.Open(path, omRead)) return false;
  data.clear();
  char buffer[65536];
  int64_t offset = 0;
  for (;;) {
    const int64_t n = file.ReadAt(offset, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    data.append(buffer, size_t(n));
    offset += n;
  }
}

bool ReplaceFile(const std::string& path, const std::string& data, bool ownerOnly) {
  const std::string temp = path + ".new";
  DeleteFileAt(temp);
  bool ok;
  {
    TFile file;
    // Owner-only from the first byte: the old file may hold a credential.
    ok = file.Open(temp, omCreateNew);
    if (ok) ok = file.WriteAt(0, data.data(), int64_t(data.size())) &&
                 file.Flush();
  }
  if (ok) ok = CopyModeForReplace(path, temp, ownerOnly) && RenameFileTo(temp, path);
  if (!ok) DeleteFileAt(temp);
  return ok;
}

}  // namespace vexil
