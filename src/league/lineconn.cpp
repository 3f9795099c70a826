/*
 * Splits the server's TAB-separated lines into fields and runs one line connection over a platform
 * socket. LineConnect opens the socket and passes it to a TLineConn, which owns it until its
 * destructor closes it. ReadLine serves lines from ConnBuffer and reads from the socket only when
 * no whole line is buffered. SendLine and SendAll push data out in as many sends as the socket
 * needs. Every read and send first checks Expired, so the fixed deadline set at construction
 * bounds the whole exchange, while the time-out set on the socket bounds each single call.
 */
#include "league/lineconn.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/process.h"

namespace vexil {

namespace {

// A line longer than this, counted after its CR LF is removed, is refused.
constexpr size_t MaxLineLength = 400;
// A line of the greatest length with its CR LF may stand in the buffer whole but for the LF.
constexpr size_t MaxPartialLine = MaxLineLength + 2;
// Bytes taken from the socket per receive; a line spread over several blocks is assembled in
// ConnBuffer.
constexpr int32_t ReadBlock = 2048;
constexpr uint16_t DefaultPort = 3255;


}  // namespace

// Skips n - 1 TABs and takes the text up to the next TAB or the end; for "a\tb\tc" and n 2 the
// start is 2 and the end 3, giving "b".
std::string TabField(std::string_view line, int32_t n) {
  if (n < 1) return {};
  size_t start = 0;
  for (int32_t field = 1; field < n; ++field) {
    const size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) return {};
    start = tab + 1;
  }
  const size_t end = line.find('\t', start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

int64_t TabInt(std::string_view line, int32_t n, int64_t def) {
  int64_t value;
  return ParseInt64(TrimControls(TabField(line, n)), value) ? value : def;
}

std::string CleanText(std::string_view s, int32_t maxLength) {
  // A negative maxLength counts as 0, so the result is then empty.
  const size_t limit = size_t(std::max(maxLength, 0));
  std::string out;
  out.reserve(std::min(s.size(), limit + 1));
  for (char c : s) {
    const unsigned char b = static_cast<unsigned char>(c);
    // Forbidden bytes become blanks before the blank check, so they are dropped as well when
    // leading or following another blank: "  a\x01\x01b" becomes "a b".
    if (b < 32 || b == 127 || b == 255) c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
    // Past the cut nothing more can change the result.
    if (out.size() > limit) break;
  }
  // The loop may keep one character past the limit; cutting first and then trimming drops a blank
  // left at the cut.
  if (out.size() > limit) out.resize(limit);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void SplitHostPort(std::string_view address, std::string& host, uint16_t& port) {
  const std::string_view s = TrimControls(address);
  port = DefaultPort;
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos) {
    host = std::string(s);
    return;
  }
  int64_t number;
  // At most 10 characters after the first colon are read as the port; text that is not a number
  // keeps the default.
  if (ParseInt64(TrimControls(s.substr(colon + 1, 10)), number) && number >= INT32_MIN &&
      number <= INT32_MAX)
    port = uint16_t(uint32_t(number));
  host = std::string(TrimControls(s.substr(0, colon)));
}

// The deadline is held in days, the unit Expired compares it in.
TLineConn::TLineConn(TSocket socket, int32_t ioMs, int32_t totalMs)
    : ConnSocket(socket), ConnDeadline(double(NowMs() + totalMs) / double(MsPerDay)) {
  // Without the limit a read simply waits longer; the deadline still ends the exchange.
  SocketSetTimeouts(ConnSocket, ioMs);
}

TLineConn::~TLineConn() { SocketClose(ConnSocket); }

// Computed exactly as the deadline was, so a clock standing on the deadline has not passed it.
// A visit that is ending from outside has no time for the rest of an exchange.
bool TLineConn::Expired() { return EndSignalled() || NowDateTime() > ConnDeadline; }

bool TLineConn::ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    // Lines already buffered are returned first with no read, so one receive can answer several
    // calls.
    const size_t feed = ConnBuffer.find('\n');
    if (feed != std::string::npos) {
      line.assign(ConnBuffer, 0, feed);
      ConnBuffer.erase(0, feed + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The over-long line is already erased from the buffer, so the next call starts at the
      // following line.
      if (line.size() > MaxLineLength) {
        line.clear();
        ConnError = "line too long";
        return false;
      }
      return true;
    }
    // With no LF yet, more than 402 buffered bytes can only be a line that is too long, so this
    // fails before waiting for more.
    if (ConnBuffer.size() > MaxPartialLine) {
      ConnError = "line too long";
      return false;
    }
    // The deadline is checked before each receive; a single receive that waits is bounded by the
    // ioMs time-out.
    if (Expired()) {
      ConnError = "took too long";
      return false;
    }
    char block[ReadBlock];
    const int32_t n = SocketRecv(ConnSocket, block, ReadBlock);
    // 0 means the peer closed the connection; a negative count is a time-out or a socket error.
    if (n == 0) {
      ConnError = "connection closed";
      return false;
    }
    if (n < 0) {
      ConnError = "no answer";
      return false;
    }
    ConnBuffer.append(block, size_t(n));
  }
}

bool TLineConn::SendAll(const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    if (Expired()) {
      ConnError = "took too long";
      return false;
    }
    // SocketSend takes an int32_t length, so longer data goes out in pieces; a partial send
    // advances sent and the loop goes on.
    const size_t chunk = std::min<size_t>(data.size() - sent, INT32_MAX);
    const int32_t n = SocketSend(ConnSocket, data.data() + sent, int32_t(chunk));
    // A send of nothing also fails, so the loop cannot spin without progress.
    if (n < 1) {
      ConnError = "could not send";
      return false;
    }
    sent += size_t(n);
  }
  return true;
}

bool TLineConn::SendLine(const std::string& line) { return SendAll(line + "\r\n"); }

void TLineConn::PeerText(std::string& text) {
  if (!SocketPeerIPv4(ConnSocket, text)) text = "?";
}

std::unique_ptr<TLineConn> LineConnect(const std::string& host, uint16_t port, int32_t connectMs,
                                       int32_t ioMs, int32_t totalMs, std::string& error) {
  error.clear();
  if (host.empty()) {
    error = "no server address";
    return nullptr;
  }
  const TSocket socket = SocketConnect(host, port, connectMs, error);
  if (socket == NoSocket) {
    // SocketConnect may fail without a reason; the generic one then fills error.
    if (error.empty()) error = "could not connect";
    return nullptr;
  }
  return std::make_unique<TLineConn>(socket, ioMs, totalMs);
}

}  // namespace vexil
