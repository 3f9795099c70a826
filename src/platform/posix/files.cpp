/*
 * Gives the program its view of the POSIX file system: path queries through stat and lstat,
 * directory listing and creation, renames including a move that never replaces, entry stamps, and
 * TFile, whose open descriptor sits in handle_ with -1 meaning closed. Every TFile method checks
 * handle_ first, and Open closes any earlier descriptor before opening. Failures are passed on
 * with their errno to NoteOpenResult or NoteFileFailure.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace vexil {

// Open reports every outcome to NoteOpenResult, success included; other failing calls report
// through NoteFileFailure with their errno.
void NoteOpenResult(TOpenFailure failure, int code);
void NoteFileFailure(int code);

namespace {

// Sorts an open's errno into four classes: ENOTDIR (a file where a directory was expected) counts
// as missing, and any code not listed is ofOther.
TOpenFailure OpenFailureOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return ofMissing;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return ofRefused;
    case EISDIR:
    case ENXIO:
    case ENODEV: return ofNotAFile;
    default: return ofOther;
  }
}

}  // namespace

// readlink does not terminate its result, so the string is built from the returned length; a
// failure gives an empty path.
std::string OsProgramPath() {
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buffer, size_t(n));
}

// The replacement was created owner-only; once it is whole it takes the old file's mode, or for a
// new file the mode any file the program creates would have.
bool CopyModeForReplace(const std::string& existing, const std::string& temp, bool ownerOnly) {
  struct stat st {};
  // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  if (stat(existing.c_str(), &st) == 0) return chmod(temp.c_str(), st.st_mode & 07777) == 0;
  if (ownerOnly) return true;
  // The umask can only be read by setting it, so it is set to 0 and put back at once; with a umask
  // of 022 the mode becomes 0666 & ~022 = 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return chmod(temp.c_str(), 0666 & ~mask) == 0;
}

// Follows a chain of symbolic links and returns the last path reached. A relative target is joined
// to the link's directory without tidying it: /a/b/l pointing to ../x gives /a/b/../x. The walk
// stops at an entry that is not a link, at one lstat or readlink cannot read, or after 40 hops.
std::string OsFinalPath(const std::string& path) {
  std::string current = path;
  // As many hops as the kernel itself would follow.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink(current.c_str(), buffer, PATH_MAX);
    if (n <= 0) break;
    std::string target(buffer, size_t(n));
    if (target.front() != '/') {
      const size_t cut = current.find_last_of('/');
      if (cut != std::string::npos) target = current.substr(0, cut + 1) + target;
    }
    current = target;
  }
  return current;
}

int OsLastError() { return errno; }
std::string OsErrorText(int code) { return std::strerror(code); }
// Both a full disk and a used-up quota mean there is no room.
bool OsNoRoom(int code) { return code == ENOSPC || code == EDQUOT; }

char PathSeparator() { return '/'; }
const char* LineBreak() { return "\n"; }

// stat follows links, but EntryKind uses lstat, so a link to a file counts as a file here and as
// pkOther there.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

TPathKind EntryKind(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return pkNone;
  if (S_ISREG(st.st_mode)) return pkFile;
  if (S_ISDIR(st.st_mode)) return pkDir;
  return pkOther;
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool DeleteFileAt(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RenameFileTo(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// RENAME_NOREPLACE makes the kernel refuse at once if the target exists. EINVAL or ENOSYS means it
// lacks that flag, so the fallback runs: a link, which fails with EEXIST on an existing name, for
// anything but a directory; otherwise an lstat of the target, then a plain rename. failed()
// records the current errno and returns false.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  const auto failed = [] {
    NoteFileFailure(errno);
    return false;
  };
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return failed();
  // A file system without that rename: a hard link is just as exclusive for a file.
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return failed();
  if (!S_ISDIR(st.st_mode) && link(from.c_str(), to.c_str()) == 0) {
    // Once linked, the file also has its new name, so removing the old one completes the move.
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return failed();
  if (lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return failed();
  }
  return std::rename(from.c_str(), to.c_str()) == 0 || failed();
}

namespace {
// Per thread, so MakeDirRefused answers for the calling thread's most recent MakeDir.
thread_local bool makeDirRefused = false;
}  // namespace

bool MakeDir(const std::string& path) {
  const bool made = mkdir(path.c_str(), 0777) == 0;
  const int error = errno;
  // Only permission, a read-only file system or no room count as refused; EEXIST or ENOENT do not.
  makeDirRefused = !made && (error == EACCES || error == EPERM || error == EROFS ||
                             OsNoRoom(error));
  if (!made) NoteFileFailure(error);
  return made;
}

bool MakeDirRefused() { return makeDirRefused; }
bool RemoveDir(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool StampOf(const std::string& path, TEntryStamp& stamp) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  // The same device and inode with the same modification time is the same entry: a number the
  // system gives again to a later entry comes with that entry's own time. (Not the change time,
  // which a rename moves.)
  stamp.id = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
             std::to_string(int64_t(st.st_mtim.tv_sec)) + "." +
             std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_mode & S_IFMT);
  // Example: tv_sec 10 and tv_nsec 2,500,000 give 10002 ms.
  stamp.modifiedUtcMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return true;
}

// Names come in readdir's order, without "." and ".."; the list is cleared even when the directory
// cannot be opened.
bool ListDir(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
}

bool TFile::Open(const std::string& path, TOpenMode mode) {
  Close();
  // Not blocking: a pipe put under a data file's name would otherwise hold the open (and the
  // data lock around it, and every node waiting on that) until something writes into it.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode) {
    case omRead: flags |= O_RDONLY; break;
    case omReadWrite: flags |= O_RDWR; break;
    case omCreate: flags |= O_RDWR | O_CREAT; break;
    case omCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  // A new file starts owner-only (0600); the others ask for 0666, which the umask narrows.
  const mode_t perms = mode == omCreateNew ? S_IRUSR | S_IWUSR : 0666;
  int fd;
  do {
    fd = ::open(path.c_str(), flags, perms);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    NoteOpenResult(OpenFailureOf(errno), errno);
    return false;
  }
  struct stat st {};
  // A FIFO, device or directory that opened is closed again and reported as not a file, with
  // EINVAL.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    NoteOpenResult(ofNotAFile, EINVAL);
    return false;
  }
  // Reads and writes of a regular file block as they always do.
  const int status = fcntl(fd, F_GETFL);
  if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  NoteOpenResult(ofNone, 0);
  handle_ = fd;
  return true;
}

void TFile::Close() {
  if (handle_ != -1) ::close(int(handle_));
  handle_ = -1;
}

// Loops until count bytes are read or the file ends, so a short count means end of file: reading
// 100 bytes at 950 in a 1000-byte file returns 50. It returns -1 when closed or on an error other
// than EINTR.
int64_t TFile::ReadAt(int64_t offset, void* buffer, int64_t count) {
  if (handle_ == -1) return -1;
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(int(handle_), static_cast<char*>(buffer) + done,
                              size_t(count - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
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
    const ssize_t n = ::pwrite(int(handle_), static_cast<const char*>(buffer) + done,
                               size_t(count - done), off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      NoteFileFailure(errno);
      return false;
    }
    // A write that takes no bytes while some remain is reported as no room.
    if (n == 0) {
      NoteFileFailure(ENOSPC);
      return false;
    }
    done += n;
  }
  return true;
}

int64_t TFile::Size() {
  if (handle_ == -1) return -1;
  struct stat st {};
  if (fstat(int(handle_), &st) != 0) return -1;
  return int64_t(st.st_size);
}

// SEEK_DATA finds the first offset at or after offset that holds data. ENXIO means none before the
// end, which gives the size. Any other failure returns offset, treating everything from there on
// as data.
int64_t TFile::DataFrom(int64_t offset) {
  if (handle_ == -1) return offset;
  const off_t data = lseek(int(handle_), off_t(offset), SEEK_DATA);
  if (data >= 0) return std::max(offset, int64_t(data));
  if (errno == ENXIO) return std::max(offset, Size());
  return offset;
}

int64_t TFile::HoleFrom(int64_t offset) {
  const int64_t size = Size();
  // At or past the end there is no hole to find, so the larger of offset and size is returned.
  if (handle_ == -1 || offset >= size) return std::max<int64_t>(offset, size);
  const off_t hole = lseek(int(handle_), off_t(offset), SEEK_HOLE);
  if (hole < 0) return size;
  // Clamped to between offset and size; a failed seek gives size, treating the rest as data.
  return std::min<int64_t>(std::max(offset, int64_t(hole)), size);
}

// Does nothing beyond reporting whether a file is open.
bool TFile::MakeSparse() { return handle_ != -1; }

bool TFile::Truncate(int64_t size) {
  return handle_ != -1 && ftruncate(int(handle_), off_t(size)) == 0;
}

// fsync waits until the file's data and metadata are on storage.
bool TFile::Flush() { return handle_ != -1 && fsync(int(handle_)) == 0; }

}  // namespace vexil
