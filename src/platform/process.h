// The process: command line, environment, process id, the random source and the end-of-program
// chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vexil {

// The command line as the program was started: ParamStr(0) is the program, 1..ParamCount() the
// arguments. main() hands them over once; tests set their own.
void SetParams(const std::vector<std::string>& args);
int32_t ParamCount();
std::string ParamStr(int32_t index);

// An environment variable, empty when unset. Tests may override values.
std::string GetEnv(const std::string& name);
void SetEnvOverride(const std::string& name, const std::string& value);
void ClearEnvOverrides();

uint32_t ProcessId();
// This machine's name, as other processes here see it.
std::string HostName();
// Tells one run of process pid from any later one the system gives the same id: its start (and on
// Linux the boot it belongs to) as text. Empty when that cannot be read or the process is gone.
std::string ProcessStartStamp(uint32_t pid);
// Whether the process that ran as pid with that start stamp has surely ended on this machine: no
// such process, one that has ended but not been collected, or another one that now has the id.
// A process that cannot be inspected counts as running. An empty stamp tells by the id alone.
bool ProcessGone(uint32_t pid, const std::string& stamp);

// Start-up: on Windows, 1 ms timer steps for the program's life (by default sleeps last 15.6 ms
// steps, and the game's 8 ms tick would run at half its rate), given back on the exit chain and
// taken again by a later call. Nothing elsewhere.
void HoldTimerResolution();

// Memory about to be written whole (the array the score file is read into at start-up): on Linux
// its pages are made present in one call rather than by a fault at the first write to each.
// Nothing elsewhere, nor where the system declines (an older kernel).
void PrefaultForWriting(void* at, size_t bytes);
// Memory just set to zero bytes that stays so for a while (the empty slots of a sparse file): on
// Linux its whole pages go back to the system, and read as zeros until written again. Only for
// memory of the program's own heap. Nothing elsewhere.
void ReleaseZeroedPages(void* at, size_t bytes);
// Memory about to be set to zeros a piece at a time, each piece handed back at once
// (ReleaseZeroedPages): on Linux the system is asked to back it with large pages, so that setting
// it costs a fault per 2 MB rather than one per page. Nothing elsewhere.
void PrepareZeroedRun(void* at, size_t bytes);

// The random source. Seeded from the clock (and the process id) at its first use, not at start-up.
void Randomize();
// 0 <= result < range (0 when range <= 0).
int32_t RandomInt(int32_t range);
uint32_t RandomU32();

// The end-of-program chain: procedures that run at every end of the program, in reverse order
// of registration, each once; one that fails does not keep the others from running. Halt runs the chain and ends the process with the code; a normal
// return from main runs it through RunExitProcs.
using TExitProc = std::function<void()>;
void AddExitProc(TExitProc proc);
void RunExitProcs();
// Drops every registered procedure without running it (tests start from a clean chain).
void ClearExitProcs();

// Thrown by Halt instead of ending the process while a test has asked for it, after the chain ran.
struct TProgramEnded {
  int32_t code;
};
void SetHaltThrows(bool on);
[[noreturn]] void Halt(int32_t code);

// Ends of the visit that come from outside the program: on Linux the hang-up of its terminal
// (SIGHUP), a request to end (SIGTERM, SIGINT, SIGQUIT); on Windows the console being closed, the
// user logging off or the system shutting down. CatchEndSignals makes each of them only note the
// end, which the program finds at its next key poll and handles as a lost carrier (the game in
// progress banked, the terminal restored, exit code 0): nothing else is done inside a signal.
// A write to a pipe whose reader is gone fails instead of ending the program (SIGPIPE ignored).
void CatchEndSignals();
// Whether such an end has been noted. NoteEndSignal notes one (the handlers, and tests);
// ClearEndSignal forgets it (tests).
bool EndSignalled();
void NoteEndSignal();
void ClearEndSignal();

// The exit code of an end the program did not choose: an error that escaped, or a terminate.
constexpr int32_t FaultExitCode = 1;

// The program's entry around its body, so that every end is clean: the command line is handed
// over first; a normal return runs the exit chain and gives 0; Halt ends with its code; an error
// that escapes the body, or std::terminate from anywhere, runs the exit chain (the terminal
// restored, the caller's colours reset, the data lock released) and ends with FaultExitCode.
// Returns main's exit code.
int RunProgram(int argc, char** argv, const std::function<void()>& body);

}  // namespace vexil
