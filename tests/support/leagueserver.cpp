#include "support/leagueserver.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/files.h"
#include "platform/process.h"
#include "platform/socket.h"

#ifndef VEXIL_SOURCE_DIR
#error "VEXIL_SOURCE_DIR names the source tree, where tools/league_server.py lies"
#endif

#ifndef _WIN32
extern char** environ;
#endif

namespace vexil {

namespace {

constexpr int32_t ControlWaitMs = 10000;
constexpr int32_t StartWaitMs = 20000;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// A path of the host as this program opens it: under wine the host's root is drive Z:.
std::string HostPath(const std::string& path) {
#ifdef _WIN32
  std::string dos = "Z:" + path;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
#else
  return path;
#endif
}

// Where the server writes the ports it listens on, in the host's terms.
std::string PortFile() {
  static std::atomic<int> counter{0};
  return "/tmp/vexil-league-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++) +
         ".ports";
}

// "port=P control=C": both ports, or false while the line is not there.
bool ParsePorts(const std::string& text, uint16_t& port, uint16_t& control) {
  unsigned p = 0, c = 0;
  if (std::sscanf(text.c_str(), "port=%u control=%u", &p, &c) != 2 || p == 0 || c == 0 ||
      p > 65535 || c > 65535)
    return false;
  port = uint16_t(p);
  control = uint16_t(c);
  return true;
}

#ifdef _WIN32
// Under wine a program of the host is started by its own path.
std::string FindPython() {
  for (const char* path : {"/usr/bin/python3", "/usr/local/bin/python3"})
    if (GetFileAttributesA(HostPath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return path;
  return {};
}

intptr_t Start(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "\"" : " \"") + arg + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    return -1;
  CloseHandle(info.hThread);
  return intptr_t(info.hProcess);
}

void Reap(intptr_t process) {
  // The server ends by itself on QUIT; a host program cannot be waited for under wine.
  if (process != -1) CloseHandle(HANDLE(process));
}
#else
std::string FindPython() {
  if (access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
  return "python3";  // from PATH
}

intptr_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return intptr_t(pid);
}

void Reap(intptr_t process) {
  if (process == -1) return;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_t(process), nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid_t(process), SIGKILL);
  waitpid(pid_t(process), nullptr, 0);
}
#endif

}  // namespace

TLeagueServer::TLeagueServer(const std::vector<std::string>& extraArgs) {
  const std::string python = FindPython();
  if (python.empty()) {
    why_ = "no python3 found on this machine";
    return;
  }
  // The server binds ports the system picks and tells them: ports found free here and bound
  // there later could meet another test's, run at the same time.
  const std::string portFile = PortFile();
  const std::string localPortFile = HostPath(portFile);
  DeleteFileAt(localPortFile);
  std::vector<std::string> args = {python, std::string(VEXIL_SOURCE_DIR) + "/tools/league_server.py",
                                   "--port-file", portFile, "--idle", "600"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  process_ = Start(args);
  if (process_ == -1) {
    why_ = "could not start " + python;
    return;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartWaitMs);
  while (std::chrono::steady_clock::now() < end) {
    std::string ports;
    if (ReadWholeFile(localPortFile, ports) && ParsePorts(ports, port_, controlPort_)) {
      DeleteFileAt(localPortFile);
      if (Control("STATS").starts_with("connections=")) {
        ok_ = true;
        return;
      }
      why_ = "the league server did not answer on its control port";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  why_ = "the league server did not tell its ports";
}

TLeagueServer::~TLeagueServer() {
  if (process_ != -1) Control("QUIT");
  Reap(process_);
}

std::string TLeagueServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TLeagueServer::Control(const std::string& command) const {
  std::string error;
  const TSocket s = SocketConnect("127.0.0.1", controlPort_, 1000, error);
  if (s == NoSocket) return {};
  SocketSetTimeouts(s, ControlWaitMs);
  const std::string line = command + "\n";
  std::string reply;
  if (SocketSend(s, line.data(), int32_t(line.size())) == int32_t(line.size())) {
    char block[65536];
    for (;;) {
      const int32_t n = SocketRecv(s, block, sizeof block);
      if (n <= 0) break;
      reply.append(block, size_t(n));
      if (reply.back() == '\n') break;
    }
  }
  SocketClose(s);
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  return reply;
}

bool TLeagueServer::Mode(const std::string& mode) const { return Control("MODE " + mode) == "OK"; }

std::string TLeagueServer::StatText(const std::string& name) const {
  for (const std::string& pair : Split(Control("STATS"), ' ')) {
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
  }
  return "-";
}

int64_t TLeagueServer::Stat(const std::string& name) const {
  const std::string text = StatText(name);
  return text.empty() || text == "-" ? -1 : std::stoll(text);
}

bool TLeagueServer::AllClosed(int32_t ms) const {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    if (Stat("open") == 0) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> TLeagueServer::TakeLines() const {
  // The client's last line (BYE) can still be on its way to the server's log when the client
  // is done; the server has logged everything once it has seen the connection closed.
  AllClosed(5000);
  const std::string text = Control("LINES");
  if (text.empty()) return {};
  return Split(text, '\x1e');
}

}  // namespace vexil
