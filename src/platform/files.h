// Files and directories as the program needs them: data files beside the program, record files
// read and rewritten in place, whole text files replaced safely, and the lock directory with
// what it takes to clear one left behind.
// Every file is opened without operating-system share locks, so several nodes can use it at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexil {

// The program file's full path and its directory (with a trailing separator). Set from the
// running executable at first use; tests point the directory elsewhere with SetProgramDir.
std::string ProgramPath();
std::string ProgramDir();
void SetProgramDir(const std::string& dir);

// The platform's directory separator and line break ("\n" on Linux, "\r\n" on Windows).
char PathSeparator();
const char* LineBreak();

bool FileExists(const std::string& path);
bool DirExists(const std::string& path);
// Anything at all under that name (a link counts by what it names).
bool PathExists(const std::string& path);

// What the name itself is, a link not followed: pkOther for links, devices and the like.
enum TPathKind { pkNone, pkFile, pkDir, pkOther };
TPathKind EntryKind(const std::string& path);
// Size in bytes, -1 when the file cannot be read.
int64_t FileSize(const std::string& path);
// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);
// How a read of a whole file with a bound ended.
enum TReadOutcome {
  roRead,      // data holds the file
  roUnopened,  // it did not open (LastOpenFailure says why)
  roFailed,    // it opened but could not be read
  roTooLarge,  // it holds more than the bound; nothing beyond the bound was read
};
// Reads the whole file when it holds at most maxBytes: a file that only a mistake or damage makes
// that large costs neither the memory nor the time of reading it. FileErrorText says why it was
// not read ("larger than <maxBytes> bytes" for a file too large).
TReadOutcome ReadFileUpTo(const std::string& path, int64_t maxBytes, std::string& data);
// Writes data to a new file and then renames it over path, so a crash or a full disk leaves the
// old file whole. Where path is a symbolic link the file it names is replaced and the link stays.
// The new file's name is this process's own, so two writers never meet in it, and it is gone
// again whatever the outcome. An existing file keeps its permission bits; a new one gets the
// process's default, or owner read/write only when ownerOnly is set (Linux; ignored on Windows).
// False when the file could not be replaced; FileErrorText says why.
[[nodiscard]] bool ReplaceFile(const std::string& path, const std::string& data,
                               bool ownerOnly = false);
// Why the last TFile::Open, TFile::WriteAt, MakeDir, MoveNoReplace, ReadWholeFile or ReplaceFile
// that failed did so, in the system's words ("not a regular file" for what Open refuses as such).
std::string FileErrorText();
// Whether that failure was for want of room: the disk is full, or the user's quota is used up.
bool NoRoomLeft();
bool DeleteFileAt(const std::string& path);
bool RenameFileTo(const std::string& from, const std::string& to);
// Renames a file or a directory, failing when anything is at `to` already: of several processes
// that move things to one name, exactly one succeeds.
bool MoveNoReplace(const std::string& from, const std::string& to);
// Creates one directory; false when it exists already or cannot be made. This is what the data
// lock relies on: exactly one of several racing processes succeeds.
bool MakeDir(const std::string& path);
// Whether the last MakeDir of this thread failed for good (no permission, a read-only file
// system or medium, no room left on the disk), so that waiting cannot help.
bool MakeDirRefused();
bool RemoveDir(const std::string& path);
// The names in a directory, without "." and "..".
bool ListDir(const std::string& path, std::vector<std::string>& names);
// Removes whatever is at path, a directory with everything in it. Links are removed, never
// followed. True when nothing is left there.
bool RemoveTree(const std::string& path);

// What the name itself is (a link not followed) as far as it tells one entry from any other that
// comes to have the name later, and when the entry last changed (for a directory: when an entry
// was last put in or taken out), as milliseconds since 1970-01-01 UTC. False when nothing can be
// learnt about it.
struct TEntryStamp {
  std::string id;
  int64_t modifiedUtcMs = 0;
};
bool StampOf(const std::string& path, TEntryStamp& stamp);

enum TOpenMode {
  omRead,       // existing file, read only
  omReadWrite,  // existing file, read and write
  omCreate,     // read and write, created when missing, kept when present
  omCreateNew,  // read and write, a new file only, readable by its owner alone (Linux)
};

// Why the last TFile::Open of this thread failed (ofNone when it opened).
enum TOpenFailure {
  ofNone,
  ofMissing,   // nothing under the name, or a directory on the way is missing
  ofRefused,   // refused for good: no permission, a read-only file system or medium
  ofNotAFile,  // a directory, pipe, device or the like, which no data file ever is
  ofOther,     // anything else, such as another process holding the file: may pass
};
TOpenFailure LastOpenFailure();

// A file read and written at byte offsets. Open takes regular files only, and never waits for
// anything (a pipe without a writer, a device): what is not a regular file is refused at once.
class TFile {
public:
  TFile() = default;
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;
  TFile(TFile&& other) noexcept;
  TFile& operator=(TFile&& other) noexcept;

  bool Open(const std::string& path, TOpenMode mode);
  bool IsOpen() const;
  void Close();
  // Bytes read, 0 at the end, -1 on error. Reads in a loop until count or end of file.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count);
  // True when every byte was written; FileErrorText and NoRoomLeft tell why not.
  bool WriteAt(int64_t offset, const void* buffer, int64_t count);
  int64_t Size();
  // Where data may begin at or after offset: what lies between is a hole of a sparse file that
  // reads as zeros. The end of the file when only a hole follows; offset itself where the system
  // cannot tell.
  int64_t DataFrom(int64_t offset);
  // Where the data from offset (at which data begins) ends: the next hole, or the end of the file
  // when none follows or the system cannot tell.
  int64_t HoleFrom(int64_t offset);
  // Marks the file sparse where the file system leaves that to the program (Windows): a write
  // far beyond its end then takes no room for the slots between. Linux file systems are so by
  // themselves. False when the mark could not be set.
  bool MakeSparse();
  bool Truncate(int64_t size);
  // Pushes written data to the disk.
  bool Flush();

private:
  intptr_t handle_ = -1;
};

}  // namespace vexil
