#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"

namespace vexil {

namespace {

// The first line of a small file of the kernel's, empty when it cannot be read.
std::string ReadSmall(int dirFd, const std::string& path) {
  const int fd = openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  ssize_t n;
  do {
    n = read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return {};
  std::string text(buffer, size_t(n));
  const size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

// A process id and its start time in ticks mean one process only within one boot.
const std::string& BootId() {
  static const std::string id = ReadSmall(AT_FDCWD, "/proc/sys/kernel/random/boot_id");
  return id;
}

}  // namespace

uint32_t OsProcessId() { return uint32_t(getpid()); }

std::string HostName() {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

bool OsProcessStart(uint32_t pid, std::string& stamp) {
  stamp.clear();
  if (pid == 0 || pid > 0x7FFFFFFFu) return false;
  if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
  // Read relative to a descriptor of /proc: an emulator that runs us (qemu-user) hands out its own
  // made-up /proc/self and /proc/<own id> files, whose start time no other process would see.
  const int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (proc < 0) return true;
  const std::string stat = ReadSmall(proc, std::to_string(pid) + "/stat");
  ::close(proc);
  // It may have ended between the two looks.
  if (stat.empty()) return kill(pid_t(pid), 0) == 0 || errno != ESRCH;
  // After the name in parentheses (which may hold anything): the state, then from the fourth
  // field on; the start time is the 22nd.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return true;
  std::vector<std::string> fields;
  size_t at = nameEnd + 1;
  while (at < stat.size()) {
    const size_t start = stat.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = stat.find(' ', start);
    fields.push_back(stat.substr(start, end - start));
    at = end == std::string::npos ? stat.size() : end;
  }
  if (!fields.empty() && (fields[0] == "Z" || fields[0] == "X")) return false;
  if (fields.size() >= 20) stamp = BootId() + "/" + fields[19];
  return true;
}

void HoldTimerResolution() {}

#ifdef __linux__
namespace {

// Advice on the pages of size `page` that lie wholly inside the memory (madvise takes whole
// pages; the first and last may hold other data). A refusal leaves the memory as it was.
void AdviseWholePages(void* at, size_t bytes, uintptr_t page, int advice) {
  const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, advice);
}

uintptr_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return uintptr_t(size > 0 ? size : 4096);
}

}  // namespace
#endif

void PrepareZeroedRun(void* at, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Without large pages here, the small ones serve as before.
  AdviseWholePages(at, bytes, uintptr_t(2) << 20, MADV_HUGEPAGE);
#else
  (void)at;
  (void)bytes;
#endif
}

void ReleaseZeroedPages(void* at, size_t bytes) {
#ifdef __linux__
  // A private page given back reads as zeros, which is what it held.
  AdviseWholePages(at, bytes, PageSize(), MADV_DONTNEED);
#else
  (void)at;
  (void)bytes;
#endif
}

void PrefaultForWriting(void* at, size_t bytes) {
#ifdef __linux__
  // Linux 5.14 and later; the headers of an older C library may not name it yet.
#ifndef MADV_POPULATE_WRITE
  constexpr int MADV_POPULATE_WRITE = 23;
#endif
  // From the start of the first page (madvise takes whole pages). Populating leaves what the
  // pages hold as it is, other data in the first and last page included; a refusal (an older
  // kernel, memory short) only leaves the faults to the writes.
  const long size = sysconf(_SC_PAGESIZE);
  const uintptr_t page = uintptr_t(size > 0 ? size : 4096);
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(at) + bytes;
  if (bytes > 0) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)bytes;
#endif
}

namespace {

void NoteEnd(int) { NoteEndSignal(); }

}  // namespace

void CatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = NoteEnd;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait the signal interrupts returns, and the key poll after it finds the end.
  action.sa_flags = 0;
  for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

void OsExit(int32_t code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace vexil
