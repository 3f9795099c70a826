// Any sequence of lines in answer to GET: the exchange ends without a fault, with one of its own
// messages, and every slot of vexil.lgr it wrote holds a record the client may keep (a board
// date, a clean name and a BBS number), at an index below 8,000,000.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "engine/config.h"
#include "engine/dates.h"
#include "engine/leaguerules.h"
#include "engine/scores.h"
#include "engine/start.h"
#include "fuzz_dir.h"
#include "league/exchange.h"
#include "league/leaguefiles.h"
#include "league/lineconn.h"
#include "league/start.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "support/fakeclock.h"

namespace {

// The league's side: a loopback listener kept for the whole run.
int Listener(uint16_t& port) {
  static int fd = -1;
  static uint16_t bound = 0;
  if (fd < 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    bound = ntohs(address.sin_port);
  }
  port = bound;
  return fd;
}

// Accepts the client, answers its greeting and its first GET with the fuzzed lines (sent at
// once, then the end of the stream), and waits for the client to close.
void Serve(int listener, const std::string& lines) {
  const int client = accept(listener, nullptr, nullptr);
  if (client < 0) return;
  const std::string reply =
      "OK\t1\tkey\t7\tFuzz League\tGAME\tVEXL\t30\t22\t20260301\t0\t4242\t60\t1\r\n" + lines;
  size_t sent = 0;
  while (sent < reply.size()) {
    const int32_t n = vexil::SocketSend(client, reply.data() + sent, int32_t(reply.size() - sent));
    if (n <= 0) break;
    sent += size_t(n);
  }
  shutdown(client, SHUT_WR);
  char drain[4096];
  while (vexil::SocketRecv(client, drain, sizeof drain) > 0) {
  }
  close(client);
}

bool CleanName(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (char c : name) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127 || b == 255) return false;
  }
  return true;
}

// Every slot an R line of the input names holds nothing or a record the client may keep.
void CheckRecords(const std::string& lines) {
  using namespace vexil;
  const std::string path = HomeDir + LeagueRecordsFileName;
  const int64_t size = FileSize(path);
  if (size < 0) return;
  if (size % LgRecSize != 0 || size > int64_t(MaxLeagueSlots) * LgRecSize) std::abort();
  TFile file;
  if (!file.Open(path, omRead)) std::abort();
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    const int64_t index = TabInt(line, 2, -1);
    if (TabField(line, 1) != "R" || index < 0 || index >= MaxLeagueSlots) continue;
    TLgRec rec{};
    if (file.ReadAt(index * LgRecSize, &rec, LgRecSize) != LgRecSize) continue;
    const TLgRec empty{};
    if (std::string_view(reinterpret_cast<const char*>(&rec), sizeof rec) ==
        std::string_view(reinterpret_cast<const char*>(&empty), sizeof empty))
      continue;
    bool extraClear = true;
    for (uint8_t b : rec.LgPlay.Extra) extraClear = extraClear && b == 0;
    if (rec.LgBBS() == 0 || rec.LgPlay.Mark != PlayRecMark ||
        !IsValidYMD(rec.LgPlay.BoardDate()) || !CleanName(rec.LgPlay.Name()) || !extraClear)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexil;
  static TFakeClock clock(int64_t(CivilToDayNumber(2026, 3, 10)) * MsPerDay + 43200000);
  static TScopedClock scoped(clock);
  StartEngine();
  StartLeague();
  // The loader is fuzzed on its own; here it would only read back what was written.
  OnLoadLeagueRecs = nullptr;
  SetLeagueTimeouts(1000, 1000, 5000);
  HomeDir = FuzzDir("lgget");
  for (const char* name : {"vexil.ini", "vexil.dat", LeagueStateFileName, LeagueRecordsFileName,
                           LeagueBbsFileName})
    DeleteFileAt(HomeDir + name);
  uint16_t port;
  const int listener = Listener(port);
  InterBBS = true;
  LeagueServer = "127.0.0.1:" + std::to_string(port);
  BBSName = "Fuzz BBS";

  const std::string lines(reinterpret_cast<const char*>(data), size);
  std::thread server(Serve, listener, lines);
  const bool ok = SyncWithLeague(true);
  server.join();

  LoadLeagueState();
  if (ok != LastError.empty()) std::abort();
  static const std::set<std::string> messages = {
      "", "lost the connection to 127.0.0.1", "cannot write vexil.lgb", "cannot write vexil.lgr"};
  if (!messages.count(LastError)) std::abort();
  CheckRecords(lines);
  return 0;
}
