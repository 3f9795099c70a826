#include "support/helperprogram.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/files.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace vexil {

std::string HelperProgram(const std::string& name) {
  const std::string self = ProgramPath();
#ifdef _WIN32
  const std::string exe = ".exe";
#else
  const std::string exe;
#endif
  return self.substr(0, self.find_last_of("/\\") + 1) + name + exe;
}

bool HelperNotStarted(int code) {
#ifdef _WIN32
  // 9009 is cmd.exe's word for a program it could not start, and -1 the shell itself not
  // starting: either way the helper never ran. Wine on a loaded machine now and then fails a
  // start that succeeds when tried again; the helpers never end with 9009 themselves.
  return code == 9009 || code == -1;
#else
  (void)code;
  return false;
#endif
}

std::string HelperCommand(const std::string& program, const std::string& args) {
  const std::string command = "\"" + program + "\" " + args;
  if (const char* emulator = std::getenv("VEXIL_TEST_EMULATOR"); emulator && *emulator)
    return std::string(emulator) + " " + command;
  return command;
}

THelperProcess::THelperProcess(const std::string& program, const std::string& args,
                               [[maybe_unused]] int input, [[maybe_unused]] int output) {
  command_ = HelperCommand(program, args);
#ifdef _WIN32
  // As the C library's system() starts it, without waiting; cmd.exe drops the outer quotes of a
  // command that starts with one.
  const char* shell = std::getenv("COMSPEC");
  if (!shell || !*shell) shell = "cmd.exe";
  const std::string line = "\"" + command_ + "\"";
  handle_ = _spawnl(_P_NOWAIT, shell, shell, "/c", line.c_str(), nullptr);
#else
  // Its own process group, so that stopping it stops the emulator and the helper with the shell.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);
  // exec: the shell gives way to the program (or to the emulator running it), so the process
  // waited for is the helper itself, with nothing between it and the descriptors it was given.
  const std::string line = "exec " + command_;
  const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char* const*>(argv), environ) == 0)
    handle_ = intptr_t(pid);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
#endif
  ended_ = handle_ == -1;
}

THelperProcess::~THelperProcess() {
  if (!ended_) Stop();
}

bool THelperProcess::Ended(int32_t ms) {
  if (ended_) return true;
#ifdef _WIN32
  const HANDLE process = HANDLE(handle_);
  if (WaitForSingleObject(process, DWORD(ms < 0 ? 0 : ms)) != WAIT_OBJECT_0) return false;
  DWORD code = DWORD(-1);
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  code_ = int(code);
  ended_ = true;
  return true;
#else
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_t(handle_), &status, WNOHANG);
    if (done != 0) {
      // Ended by a signal: 128 and its number, as the shell would have told it.
      code_ = done < 0              ? -1
              : WIFEXITED(status)   ? WEXITSTATUS(status)
              : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                    : -1;
      ended_ = true;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
#endif
}

void THelperProcess::Stop() {
  if (ended_) return;
#ifdef _WIN32
  // The shell only: what it started ends on its own, at the latest at its wait for the go.
  const HANDLE process = HANDLE(handle_);
  TerminateProcess(process, 1);
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
#else
  kill(-pid_t(handle_), SIGKILL);
  kill(pid_t(handle_), SIGKILL);
  int status = 0;
  waitpid(pid_t(handle_), &status, 0);
#endif
  code_ = -1;
  ended_ = true;
}

int RunHelper(const std::string& program, const std::string& args, int32_t endSeconds) {
  constexpr int tries = 3;
  for (int attempt = 1;; ++attempt) {
    THelperProcess helper(program, args);
    if (!helper.Ended(endSeconds * 1000)) {
      helper.Stop();
      std::fprintf(stderr, "a helper still running after %d s was stopped: %s\n", int(endSeconds),
                   helper.Command().c_str());
      std::fflush(stderr);
      return HelperNeverEnded;
    }
    if (!HelperNotStarted(helper.Code()) || attempt == tries) return helper.Code();
  }
}

}  // namespace vexil
