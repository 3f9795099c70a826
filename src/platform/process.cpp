#include "platform/process.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <random>

#include "platform/clock.h"

namespace vexil {

uint32_t OsProcessId();          // in the build's own body
[[noreturn]] void OsExit(int32_t code);
// Whether pid names a process at all (false only when surely none), and its start stamp.
bool OsProcessStart(uint32_t pid, std::string& stamp);

namespace {

std::vector<std::string>& Params() {
  static std::vector<std::string> params;
  return params;
}

std::map<std::string, std::string>& EnvOverrides() {
  static std::map<std::string, std::string> overrides;
  return overrides;
}

std::vector<TExitProc>& ExitProcs() {
  static std::vector<TExitProc> procs;
  return procs;
}

bool haltThrows = false;

struct TRandomState {
  bool seeded = false;
  std::mt19937 engine;
};

TRandomState& RandomState() {
  static TRandomState state;
  return state;
}

std::mt19937& Engine() {
  TRandomState& state = RandomState();
  if (!state.seeded) Randomize();
  return state.engine;
}

}  // namespace

void SetParams(const std::vector<std::string>& args) { Params() = args; }

int32_t ParamCount() {
  const auto& p = Params();
  return p.empty() ? 0 : int32_t(p.size()) - 1;
}

std::string ParamStr(int32_t index) {
  const auto& p = Params();
  if (index < 0 || size_t(index) >= p.size()) return std::string();
  return p[size_t(index)];
}

std::string GetEnv(const std::string& name) {
  const auto& overrides = EnvOverrides();
  auto it = overrides.find(name);
  if (it != overrides.end()) return it->second;
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

void SetEnvOverride(const std::string& name, const std::string& value) {
  EnvOverrides()[name] = value;
}

void ClearEnvOverrides() { EnvOverrides().clear(); }

uint32_t ProcessId() { return OsProcessId(); }

std::string ProcessStartStamp(uint32_t pid) {
  std::string stamp;
  OsProcessStart(pid, stamp);
  return stamp;
}

bool ProcessGone(uint32_t pid, const std::string& stamp) {
  std::string now;
  if (!OsProcessStart(pid, now)) return true;
  return !stamp.empty() && !now.empty() && now != stamp;
}

void Randomize() {
  TRandomState& state = RandomState();
  const uint64_t ms = uint64_t(NowMs());
  std::seed_seq seq{uint32_t(ms), uint32_t(ms >> 32), OsProcessId()};
  state.engine.seed(seq);
  state.seeded = true;
}

uint32_t RandomU32() { return uint32_t(Engine()()); }

int32_t RandomInt(int32_t range) {
  if (range <= 0) return 0;
  std::uniform_int_distribution<int32_t> dist(0, range - 1);
  return dist(Engine());
}

void AddExitProc(TExitProc proc) { ExitProcs().push_back(std::move(proc)); }

void RunExitProcs() {
  auto& procs = ExitProcs();
  // A procedure may register another or end the program itself: take each off before running.
  while (!procs.empty()) {
    TExitProc proc = std::move(procs.back());
    procs.pop_back();
    try {
      if (proc) proc();
    } catch (...) {
      // The rest of the chain gives back what the program holds: it must still run.
    }
  }
}

void ClearExitProcs() { ExitProcs().clear(); }

void SetHaltThrows(bool on) { haltThrows = on; }

void Halt(int32_t code) {
  RunExitProcs();
  if (haltThrows) throw TProgramEnded{code};
  OsExit(code);
}

namespace {

[[noreturn]] void EndAfterFault() {
  // A fault inside the chain itself ends at once: the chain has taken each procedure off before
  // running it, so none runs twice.
  static bool ending = false;
  if (!ending) {
    ending = true;
    RunExitProcs();
  }
  OsExit(FaultExitCode);
}

}  // namespace

int RunProgram(int argc, char** argv, const std::function<void()>& body) {
  SetParams(std::vector<std::string>(argv, argv + argc));
  std::set_terminate(EndAfterFault);
  try {
    body();
  } catch (const TProgramEnded& ended) {
    return ended.code;  // Halt ran the chain already
  } catch (...) {
    EndAfterFault();
  }
  RunExitProcs();
  return 0;
}

}  // namespace vexil
