/*
 * Tests the line connection used by the league client and the helpers that pick its text apart.
 * TabField, TabInt, CleanText and SplitHostPort are checked as plain functions on strings. The
 * TLineConn tests adopt one end of a loopback socket pair and play the server on the other end.
 * They check line framing, the 400-character line limit, hang-ups, the time-out on each wait and
 * the overall deadline, which a fake clock drives. The LineConnect and SocketConnect tests use
 * real loopback listeners to check a missing host, a refused port, name lookup and the connect
 * time-out.
 */
#include "league/lineconn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "support/fakeclock.h"
#include "support/listener.h"
#include "support/loopback.h"

namespace vexil {
namespace {

TEST(TabFieldTest, FieldsBetweenTabs) {
  const std::string line = "a\tb\t\td";
  const struct {
    int32_t n;
    const char* field;
  } cases[] = {{1, "a"}, {2, "b"}, {3, ""}, {4, "d"}, {5, ""}, {0, ""}, {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(TabField(line, c.n), c.field) << "n = " << c.n;
  EXPECT_EQ(TabField("", 1), "");
  EXPECT_EQ(TabField("whole line", 1), "whole line");
  EXPECT_EQ(TabField(" x \t", 1), " x ") << "fields come back untrimmed";
  EXPECT_EQ(TabField("x\t", 2), "");
}

TEST(TabIntTest, TrimmedWholeNumbersElseTheDefault) {
  const struct {
    const char* field;
    int64_t expected;
  } cases[] = {
      {" 42 ", 42},
      {"\x01-7\r", -7},
      {"+5", 5},
      {"4x2", -99},
      {"", -99},
      {"-", -99},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -99},
      {"1 2", -99},
  };
  // TabInt trims blanks and control bytes such as 1 and CR, and accepts one sign and the whole
  // int64 range; a stray character, a lone sign, one past INT64_MAX or an inner blank gives the
  // default.
  for (const auto& c : cases)
    EXPECT_EQ(TabInt(std::string("x\t") + c.field + "\ty", 2, -99), c.expected) << c.field;
  EXPECT_EQ(TabInt("1\t2", 3, 17), 17) << "a missing field";
}

// Control bytes, 127 and 255 become blanks, runs of blanks become one and the ends are trimmed,
// while bytes 128 to 254 pass unchanged; a max of 0 or less gives an empty result.
TEST(CleanTextTest, ControlBytesBecomeSingleBlanks) {
  const std::string text = std::string("\t  abc\x01\x01") + "fghij  ";
  EXPECT_EQ(CleanText(text, 30), "abc fghij");
  EXPECT_EQ(CleanText(text, 4), "abc") << "the blank left at the end of the cut goes";
  const struct {
    std::string in;
    int32_t max;
    std::string out;
  } cases[] = {
      {"a\x7f" "b\xff" "c", 30, "a b c"},
      {"\x80\x9a\xe1\xfe", 30, "\x80\x9a\xe1\xfe"},
      {"a\r\nb", 30, "a b"},
      {"   ", 30, ""},
      {"abcdef", 0, ""},
      {"abcdef", -3, ""},
      {"a    b", 3, "a b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanText(c.in, c.max), c.out) << c.in;
}

TEST(SplitHostPortTest, HostAndPort) {
  const struct {
    const char* address;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"  league.example.net:4000 ", "league.example.net", 4000},
      {"league.example.net:", "league.example.net", 3255},
      {"league.example.net:abc", "league.example.net", 3255},
      {"league.example.net", "league.example.net", 3255},
      {"league.example.net:70000", "league.example.net", 4464},
      {"host : 81 ", "host", 81},
      {"host:-1", "host", 65535},
      {"host:12345678901", "host", 722},   // ten characters are read: 1234567890
      {"host:99999999999", "host", 3255},  // ten digits beyond 32 bits
      {"10.0.0.1:1:2", "10.0.0.1", 3255},
      {"", "", 3255},
  };
  for (const auto& c : cases) {
    // Stale starting values show that both outputs are written every time, even for an empty
    // address.
    std::string host = "stale";
    uint16_t port = 1;
    SplitHostPort(c.address, host, port);
    EXPECT_EQ(host, c.host) << c.address;
    EXPECT_EQ(port, c.port) << c.address;
  }
}

// A connection over a loopback pair: the pair's peer plays the server.
class LineConnTest : public ::testing::Test {
protected:
  // ioMs bounds each wait on the socket, and totalMs bounds the whole connection from its opening.
  std::unique_ptr<TLineConn> Open(int32_t ioMs = 2000, int32_t totalMs = 60000) {
    return std::make_unique<TLineConn>(SocketAdopt(pair.DoorHandle()), ioMs, totalMs);
  }

  TLoopbackPair pair;
};

TEST_F(LineConnTest, LineEnds) {
  auto conn = Open();
  // CR LF and a bare LF both end a line, and an extra CR before CR LF stays in the line; "four"
  // has no line end yet and waits in the buffer.
  pair.Send("one\r\ntwo\r\r\nthree\nfour");
  std::string line;
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "two\r") << "only one CR goes";
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "three");
  pair.Send("\r\n\n");
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "four") << "a line can come in pieces";
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(conn->ConnError.empty());
}

TEST_F(LineConnTest, OverlongLineIsConsumedAndTheNextOneRead) {
  auto conn = Open();
  // The limit is 400 characters: the 400-character line is read, and the 401-character one fails
  // and is discarded through its line end, so the next read gives "next".
  pair.Send(std::string(400, 'a') + "\r\n" + std::string(401, 'b') + "\r\nnext\r\n");
  std::string line;
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line.size(), 400u);
  EXPECT_FALSE(conn->ReadLine(line));
  EXPECT_EQ(conn->ConnError, "line too long");
  EXPECT_EQ(line, "");
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "next");
}

TEST_F(LineConnTest, EndlessLineStopsAtTheBufferLimit) {
  auto conn = Open();
  // 401 characters and the CR are still a line waiting for its LF.
  pair.Send(std::string(401, 'x') + "\r");
  // Even once the LF has come, the 401 characters make the line too long.
  pair.Send("\n");
  std::string line;
  EXPECT_FALSE(conn->ReadLine(line));
  EXPECT_EQ(conn->ConnError, "line too long");

  TLoopbackPair other;
  TLineConn endless(SocketAdopt(other.DoorHandle()), 2000, 60000);
  // 100 KiB with no line end: the reader must stop once its buffer passes the limit instead of
  // taking everything; the check allows one 2048-byte read beyond the 402.
  other.Send(std::string(100 * 1024, 'x'));
  EXPECT_FALSE(endless.ReadLine(line));
  EXPECT_EQ(endless.ConnError, "line too long");
  EXPECT_LE(endless.ConnBuffer.size(), 402u + 2048u) << "no more read than one block past it";
}

TEST_F(LineConnTest, CloseAfterAPartialLine) {
  auto conn = Open();
  // "OK\tpart" has no line end when the peer hangs up, so the partial text is dropped and line,
  // preset to "x", is emptied.
  pair.Send("OK\tpart");
  pair.HangUp();
  std::string line = "x";
  EXPECT_FALSE(conn->ReadLine(line));
  EXPECT_EQ(conn->ConnError, "connection closed");
  EXPECT_EQ(line, "");
}

TEST_F(LineConnTest, SilentPeerGivesNoAnswerAfterTheIoTimeOut) {
  // A 150 ms wait; the check below allows 50 ms of timer slack.
  auto conn = Open(150);
  const auto start = std::chrono::steady_clock::now();
  std::string line;
  EXPECT_FALSE(conn->ReadLine(line));
  EXPECT_EQ(conn->ConnError, "no answer");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // Still usable: a line that comes later is read.
  pair.Send("late\n");
  ASSERT_TRUE(conn->ReadLine(line));
  EXPECT_EQ(line, "late");
}

TEST_F(LineConnTest, PastTheDeadlineNothingTouchesTheSocket) {
  // The fake clock drives the deadline, 12000 ms after the opening.
  TFakeClock clock(int64_t(46000) * MsPerDay);
  TScopedClock scoped(clock);
  auto conn = Open(2000, 12000);
  pair.Send("ready\n");
  clock.Advance(12000);
  EXPECT_FALSE(conn->Expired()) << "standing on the deadline is not past it";
  std::string line;
  ASSERT_TRUE(conn->ReadLine(line));
  pair.Send("waiting\n");
  clock.Advance(1);
  EXPECT_TRUE(conn->Expired());
  // After the deadline ReadLine fails at once, and the "waiting" line stays unread in the socket.
  EXPECT_FALSE(conn->ReadLine(line));
  EXPECT_EQ(conn->ConnError, "took too long");
  // Cleared so the error from SendLine is seen on its own.
  conn->ConnError.clear();
  EXPECT_FALSE(conn->SendLine("PUT"));
  EXPECT_EQ(conn->ConnError, "took too long");
  EXPECT_TRUE(conn->SendAll("")) << "nothing to send is sent at once";
  EXPECT_TRUE(conn->ConnBuffer.empty()) << "the waiting line was never read";
  conn.reset();
  // Closing the connection lets the peer read to the end; an empty read shows the refused SendLine
  // wrote nothing.
  EXPECT_EQ(pair.ReadToClose(), "") << "nothing was written after the deadline";
}

TEST_F(LineConnTest, SendLineEndsWithCrLf) {
  auto conn = Open();
  ASSERT_TRUE(conn->SendLine("GET\t0"));
  // The empty SendAll comes before the peer reads, and the peer then sees the line ended by CR LF.
  ASSERT_TRUE(conn->SendAll(""));
  EXPECT_EQ(pair.ReadUntil("\r\n"), "GET\t0\r\n");
  std::string peer;
  conn->PeerText(peer);
  EXPECT_EQ(peer, "127.0.0.1");
}

TEST_F(LineConnTest, SendToAClosedPeerFailsWithoutEndingTheProgram) {
  auto conn = Open(500);
  // After the peer's reset the first sends may still go into socket buffers, so up to 50 blocks of
  // 64 KiB are tried until one fails, and the process must live through the failure.
  pair.Reset();
  const std::string block(64 * 1024, 'x');
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i) failed = !conn->SendAll(block);
  EXPECT_TRUE(failed);
  EXPECT_EQ(conn->ConnError, "could not send");
}

TEST(LineConnectTest, NoHostNoConnection) {
  std::string error = "stale";
  // An empty host gives no connection and its own message in error, which replaces the stale text.
  EXPECT_EQ(LineConnect("", 3255, 3000, 4000, 12000, error), nullptr);
  EXPECT_EQ(error, "no server address");
}

TEST(LineConnectTest, RefusedConnectionKeepsThePlatformsReason) {
  // A loopback port with nothing listening, so the connect is refused; the error text comes from
  // the platform and is only checked for being nonempty.
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  std::string error;
  EXPECT_EQ(LineConnect("127.0.0.1", port, 3000, 4000, 12000, error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(LineConnectTest, ConnectsByNameAndByAddress) {
  TLoopbackListener listener;
  ASSERT_TRUE(listener.Ok());
  // Both a name that needs lookup and a dotted address must reach the listener; the accepted end
  // is closed on each round.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    std::string error = "stale";
    auto conn = LineConnect(host, listener.Port(), 3000, 4000, 12000, error);
    ASSERT_NE(conn, nullptr) << host << ": " << error;
    EXPECT_EQ(error, "");
    const intptr_t accepted = listener.Accept();
    std::string peer;
    conn->PeerText(peer);
    EXPECT_EQ(peer, "127.0.0.1");
    EXPECT_TRUE(conn->ConnError.empty());
    TLoopbackListener::CloseHandle(accepted);
  }
}

// A listener that accepts nothing has a queue that fills up; the next connection waits for a
// place until the connect time-out ends it.
TEST(LineConnectTest, ConnectTimeOutEndsTheWait) {
  TLoopbackListener listener(0);
  ASSERT_TRUE(listener.Ok());
  std::vector<TSocket> queued;
  bool timedOut = false;
  // Each connection that gets through stays open in queued, so the listener's queue stays full.
  // The first one that fails must have waited out its 300 ms time-out, with 50 ms of slack and
  // under 3000 ms.
  for (int i = 0; i < 32 && !timedOut; ++i) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const TSocket s = SocketConnect("127.0.0.1", listener.Port(), 300, error);
    const auto spent = std::chrono::steady_clock::now() - start;
    if (s != NoSocket) {
      queued.push_back(s);
      continue;
    }
    timedOut = true;
    EXPECT_FALSE(error.empty());
    EXPECT_GE(spent, std::chrono::milliseconds(250));
    EXPECT_LT(spent, std::chrono::milliseconds(3000));
  }
  // The queued sockets are closed only after the loop, since closing them earlier would free
  // places in the queue.
  for (TSocket s : queued) SocketClose(s);
  EXPECT_TRUE(timedOut);
}

}  // namespace
}  // namespace vexil
