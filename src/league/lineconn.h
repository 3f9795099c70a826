// The league's line connection: one short TCP connection that carries lines of TAB-separated
// fields, with a connect time-out, a time-out for each read or write and a deadline for the whole
// connection; and the text helpers that take the server's lines apart.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/socket.h"
#include "platform/text.h"  // TrimControls, ParseInt64, SaturateInt32: the lines are read by them

namespace vexil {

// Field n (from 1) of a line whose fields are separated by TAB, unchanged; empty when the line
// has fewer fields or n < 1.
std::string TabField(std::string_view line, int32_t n);
// Field n trimmed of blanks and control characters, as a whole number; def when the field is
// empty or not a whole number.
int64_t TabInt(std::string_view line, int32_t n, int64_t def);
// Text from the network made safe to store and show: control bytes, 127 and 255 become blanks,
// leading blanks go, each run of blanks becomes one, cut to maxLength and trimmed.
std::string CleanText(std::string_view s, int32_t maxLength);
// "host" or "host:port"; the port is 3255 when none is given or it is no number.
void SplitHostPort(std::string_view address, std::string& host, uint16_t& port);

// One connection. Every operation answers true or false and keeps the reason of the last
// failure in ConnError; the object stays usable after a failure, so a closing line can still
// be sent.
class TLineConn {
public:
  // Takes ownership of a connected socket; the deadline is now (on the program's clock) plus
  // totalMs and never moves.
  TLineConn(TSocket socket, int32_t ioMs, int32_t totalMs);
  // Closes the connection.
  virtual ~TLineConn();
  TLineConn(const TLineConn&) = delete;
  TLineConn& operator=(const TLineConn&) = delete;

  // The deadline has passed.
  bool Expired();
  // The next line without its line feed (and one carriage return before it). Lines of more
  // than 400 characters are consumed and reported as "line too long".
  bool ReadLine(std::string& line);
  bool SendAll(const std::string& data);
  // SendAll of the line and CR LF.
  bool SendLine(const std::string& line);
  // The peer's IPv4 address in dotted decimal, "?" when it cannot be had.
  void PeerText(std::string& text);

  TSocket ConnSocket;
  std::string ConnBuffer;  // received, not yet returned as lines
  double ConnDeadline;     // local date-time after which every read or send fails
  std::string ConnError;   // the last failure; empty until one happens
};

// Connects to host:port within connectMs. No connection gives nullptr with error set: "no server
// address" for an empty host, else the platform's reason, or "could not connect".
std::unique_ptr<TLineConn> LineConnect(const std::string& host, uint16_t port, int32_t connectMs,
                                       int32_t ioMs, int32_t totalMs, std::string& error);

}  // namespace vexil
