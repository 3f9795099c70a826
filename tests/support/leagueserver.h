// The league test server (tools/league_server.py) in a process of its own, on loopback ports it
// was given by the system and reports: the league port speaks the protocol, the control port
// switches its fault modes and reports what it saw. Every build starts the host's python3; the Windows builds under wine
// start it as a program of the host.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexil {

class TLeagueServer {
public:
  // extraArgs go to the server's command line (for example {"--batch", "50"}).
  explicit TLeagueServer(const std::vector<std::string>& extraArgs = {});
  // Ends the server.
  ~TLeagueServer();
  TLeagueServer(const TLeagueServer&) = delete;
  TLeagueServer& operator=(const TLeagueServer&) = delete;

  // The server runs and answers on its control port; Why() says what went wrong when not.
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  uint16_t Port() const { return port_; }
  // "127.0.0.1:<port>", as LeagueServer takes it.
  std::string Address() const;

  // One control command and its one-line answer; empty when the server did not answer.
  std::string Control(const std::string& command) const;
  // MODE name [arg]; true when the server took it.
  bool Mode(const std::string& mode) const;
  // A value of STATS (connections, open, greetings, puts, stored, duplicates, refused, gets,
  // byes, bytes_in, bytes_out, records; batches, the PUT lines of each batch joined by commas).
  std::string StatText(const std::string& name) const;
  // A counter of STATS; -1 when missing.
  int64_t Stat(const std::string& name) const;
  // Waits up to ms until the server has seen every league connection closed.
  bool AllClosed(int32_t ms) const;
  // The lines the league connections sent, in order, since the last call; waits (bounded) for
  // open connections to end first.
  std::vector<std::string> TakeLines() const;

private:
  bool ok_ = false;
  std::string why_;
  uint16_t port_ = 0;
  uint16_t controlPort_ = 0;
  intptr_t process_ = -1;
};

}  // namespace vexil
