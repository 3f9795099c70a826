#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace vexil {

uint32_t OsProcessId() { return uint32_t(GetCurrentProcessId()); }

std::string HostName() {
  char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = DWORD(sizeof buffer);
  if (!GetComputerNameA(buffer, &size)) return {};
  return std::string(buffer, size);
}

bool OsProcessStart(uint32_t pid, std::string& stamp) {
  stamp.clear();
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  // No such process; any other refusal (another user's process) leaves it running.
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool running = !GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
  FILETIME created, exited, kernel, user;
  if (running && GetProcessTimes(h, &created, &exited, &kernel, &user))
    stamp = std::to_string(uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime);
  CloseHandle(h);
  return running;
}

namespace {

bool timerHeld = false;

void ReleaseTimerResolution() {
  if (timerHeld) timeEndPeriod(1);
  timerHeld = false;
}

}  // namespace

void HoldTimerResolution() {
  if (timerHeld || timeBeginPeriod(1) != TIMERR_NOERROR) return;
  timerHeld = true;
  AddExitProc(ReleaseTimerResolution);
  static const bool once = std::atexit(ReleaseTimerResolution) == 0;  // an end past the chain
  (void)once;
}

// Windows gives no cheaper way in than the faults of the first writes.
void PrefaultForWriting(void*, size_t) {}
void ReleaseZeroedPages(void*, size_t) {}
void PrepareZeroedRun(void*, size_t) {}

namespace {

BOOL WINAPI NoteConsoleEnd(DWORD event) {
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      NoteEndSignal();
      // The process ends when this returns: give the program's own thread the time to find the
      // end at its next key poll, bank the game and exit by itself (the system allows a few
      // seconds before it ends the process regardless).
      Sleep(10000);
      return TRUE;
    default:
      return FALSE;  // Ctrl+C and Ctrl+Break: the console's own handling
  }
}

}  // namespace

void CatchEndSignals() { SetConsoleCtrlHandler(NoteConsoleEnd, TRUE); }

void OsExit(int32_t code) {
  std::fflush(nullptr);
  ExitProcess(UINT(code));
}

}  // namespace vexil
