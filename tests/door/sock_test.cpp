#include "door/sock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"
#include "support/fakeclock.h"
#include "support/loopback.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#endif

namespace vexil {
namespace {

void SetBuffer(TSocket s, int option, int bytes) {
#ifdef _WIN32
  setsockopt(SOCKET(s), SOL_SOCKET, option, reinterpret_cast<const char*>(&bytes), sizeof bytes);
#else
  setsockopt(int(s), SOL_SOCKET, option, &bytes, sizeof bytes);
#endif
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s += char(v);
  return s;
}

// The link holds the door's end of a loopback pair as it would the BBS's socket; the other end
// plays the caller's telnet client.
class SockLink : public ::testing::Test {
protected:
  void SetUp() override {
    InitSock();
    ASSERT_TRUE(pair_.Ok());
    SockSetHandle(pair_.DoorHandle());
  }
  void TearDown() override { SockClose(false); }

  TSocket Door() const { return TSocket(pair_.DoorHandle()); }
  TSocket Peer() const { return TSocket(pair_.PeerHandle()); }
  // One block from the peer, taken the way the door takes keys.
  std::string Exchange(const std::string& block) {
    pair_.Send(block);
    std::string got;
    while (SockCharReady()) got += char(SockReadChar());
    return got;
  }
  // Up to count bytes the door sent; the wait is real but bounded, for bytes on their way.
  std::string PeerReceive(size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count && SocketSelect(Peer(), seRead, 5000) == 1) {
      const int32_t n = SocketRecv(Peer(), buffer, int32_t(sizeof buffer));
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }

  // A fake clock whose waits also let the peer read what has arrived: the caller's client
  // keeps reading while the door waits for room to send, all in this one thread. The door waits
  // only with bytes on their way, and the room the peer's reading makes reaches the door's side
  // through the system, which on a loaded machine takes real time: so the drain waits (really,
  // bounded) for those bytes. Whether the peer reads or not, the door's wait is given real time
  // for room before the fake clock moves on (wine's sockets above all move bytes late).
  class TDrainingClock : public TFakeClock {
  public:
    explicit TDrainingClock(SockLink& test) : test_(test) { SettleMs = RealWaitMs; }
    bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) override {
      ++test_.waits_;
      if (test_.draining_) test_.PeerDrain(RealWaitMs);
      return TFakeClock::WaitFor(ms, wait);
    }

  private:
    SockLink& test_;
  };

  static constexpr int32_t RealWaitMs = 2000;
  // What has reached the peer, waiting up to firstMs for the first of it.
  void PeerDrain(int32_t firstMs) {
    char buffer[4096];
    for (int32_t waitMs = firstMs; SocketSelect(Peer(), seRead, waitMs) == 1; waitMs = 0) {
      const int32_t n = SocketRecv(Peer(), buffer, int32_t(sizeof buffer));
      if (n <= 0) break;
      drained_.append(buffer, size_t(n));
    }
  }

  TLoopbackPair pair_;
  TDrainingClock clock_{*this};
  TScopedClock scoped_{clock_};
  bool draining_ = false;
  int waits_ = 0;
  std::string drained_;
};

TEST(TelnetFilter, StripsCommandsWithinOneBlock) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  const Case cases[] = {
      {"escaped 255 is data", Bytes({65, 255, 255, 66}), Bytes({65, 255, 66})},
      {"option request with its option", Bytes({255, 253, 1, 'x'}), "x"},
      {"every verb takes its option", Bytes({255, 251, 3, 255, 252, 1, 255, 254, 31, 'y'}), "y"},
      {"verb at the very end", Bytes({'a', 255, 251}), "a"},
      {"lone IAC at the very end", Bytes({'a', 255}), "a"},
      {"two-byte commands", Bytes({255, 241, 'a', 255, 240, 'b', 255, 249, 'c'}), "abc"},
      {"subnegotiation", Bytes({255, 250, 24, 0, 'A', 'N', 'S', 'I', 255, 240, 'q'}), "q"},
      {"subnegotiation without its end", Bytes({'p', 255, 250, 24, 0, 'A', 'N'}), "p"},
      {"subnegotiation ending in a lone IAC", Bytes({'p', 255, 250, 24, 255}), "p"},
      {"escaped 255 inside a subnegotiation", Bytes({255, 250, 31, 255, 255, 240, 255, 240, 'z'}),
       "z"},
      {"IAC and another byte inside a subnegotiation",
       Bytes({255, 250, 31, 255, 1, 255, 240, 'z'}), "z"},
      {"data around commands", Bytes({'1', 255, 253, 24, '2', 255, 255, '3'}),
       Bytes({'1', '2', 255, '3'})},
  };
  for (const Case& c : cases) {
    InitSock();
    SockInBuf = c.in;
    TelnetFilter();
    EXPECT_EQ(SockInBuf, c.out) << c.what;
  }
}

// A flood of commands from a caller's client arrives in blocks cut anywhere: the tail of a
// command cut by a block's end must not come through as keys.
TEST(TelnetFilter, CommandsCutBetweenReceivesAreStillCommands) {
  const std::string stream = Bytes({'a', 255, 253, 1, 'b', 255, 250, 24, 0, 'A', 'N', 'S', 'I',
                                    255, 255, 255, 240, 'c', 255, 255, 'd', 255, 241, 'e', 255,
                                    251, 31, 'f', 255, 250, 31, 255, 1, 255, 240, 'g'});
  const std::string data = Bytes({'a', 'b', 'c', 255, 'd', 'e', 'f', 'g'});
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    for (size_t second = cut; second <= stream.size(); ++second) {
      InitSock();
      std::string got;
      for (const std::string& part : {stream.substr(0, cut), stream.substr(cut, second - cut),
                                      stream.substr(second)}) {
        SockInBuf = part;
        TelnetFilter();
        got += SockInBuf;
      }
      EXPECT_EQ(got, data) << "cut at " << cut << " and " << second;
    }
  }
}

TEST(TelnetFilter, ASubnegotiationThatNeverEndsGivesTheKeysBack) {
  InitSock();
  SockInBuf = Bytes({'a', 255, 250, 24});
  TelnetFilter();
  EXPECT_EQ(SockInBuf, "a");
  SockInBuf = std::string(1023, 'x');  // with the option byte, 1,024 bytes of its body
  TelnetFilter();
  EXPECT_EQ(SockInBuf, "");
  SockInBuf = "xyk";  // past the bound: one more byte of it, then keys again
  TelnetFilter();
  EXPECT_EQ(SockInBuf, "yk");
}

TEST_F(SockLink, ReceivedBlocksReachTheDoorFilteredWithLineEndsAsCR) {
  struct Case {
    const char* what;
    std::vector<std::string> blocks;  // each sent and taken before the next
    std::string out;
  };
  const std::string cr = "\r";
  const Case cases[] = {
      {"every line end", {Bytes({'a', 13, 10, 'b', 10, 'c', 13, 0})}, "a\rb\rc\r"},
      {"bare CR stays", {"x\ry"}, "x\ry"},
      {"CR LF NUL is one line end", {Bytes({13, 10, 0})}, cr},
      {"CR NUL LF is two", {Bytes({13, 0, 10})}, cr + cr},
      {"line end split over two blocks", {"a\r", "\nb"}, "a\r\rb"},
      {"negotiation at connect, then keys", {Bytes({255, 253, 1, 255, 251, 3}), "k"}, "k"},
      {"command split over two blocks", {Bytes({'x', 255}), Bytes({253, 1, 'y'})}, "xy"},
      {"subnegotiation cut by the block end",
       {Bytes({255, 250, 24, 0}), Bytes({'A', 'N', 'S', 'I', 255, 240, 'k'})}, "k"},
      {"LF of a split CR LF after a command", {Bytes({'q', 13, 255, 241}), Bytes({10})},
       Bytes({'q', 13, 13})},
  };
  for (const Case& c : cases) {
    std::string got;
    for (const std::string& block : c.blocks) got += Exchange(block);
    EXPECT_EQ(got, c.out) << c.what;
  }
  EXPECT_TRUE(SockCarrier());
}

TEST_F(SockLink, ABlockOfOnlyCommandsLeavesNoKey) {
  pair_.Send(Bytes({255, 251, 1, 255, 251}));
  EXPECT_FALSE(SockCharReady());
  EXPECT_TRUE(SockCarrier());
}

TEST_F(SockLink, PeekLeavesTheByteAndReadTakesIt) {
  pair_.Send("ab");
  // No SockCharReady first: the read waits for the byte itself.
  EXPECT_EQ(SockPeekChar(), 'a');
  EXPECT_EQ(SockPeekChar(), 'a');
  EXPECT_EQ(SockReadChar(), 'a');
  EXPECT_EQ(SockReadChar(), 'b');
}

class SockPeerEnd : public SockLink, public ::testing::WithParamInterface<bool> {};

TEST_P(SockPeerEnd, ClearsTheCarrierForGood) {
  if (GetParam()) {
    pair_.Reset();
  } else {
    pair_.Send("hi");
    pair_.HangUp();
    // What the caller sent before hanging up still comes first.
    EXPECT_EQ(SockReadChar(), 'h');
    EXPECT_EQ(SockReadChar(), 'i');
    ASSERT_EQ(SocketSelect(Door(), seRead, 5000), 1);  // the close, on its way
  }
  for (int poll = 0; poll < 3; ++poll) {
    EXPECT_FALSE(SockCharReady());
    EXPECT_FALSE(SockCarrier());
  }
  // No byte can come any more: the readers answer at once instead of waiting.
  const int64_t before = NowMs();
  EXPECT_EQ(SockReadChar(), 0);
  EXPECT_EQ(SockPeekChar(), 0);
  EXPECT_EQ(NowMs(), before);
  // Writing to the dropped caller neither ends the process nor hangs.
  for (int i = 0; i < 4; ++i) SockWriteText(std::string(2000, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Peer, SockPeerEnd, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Reset" : "Close"; });

TEST_F(SockLink, OutputDoublesByte255InTextOnly) {
  SockWriteText(Bytes({'a', 255, 255, 'b'}));
  EXPECT_EQ(PeerReceive(6), Bytes({'a', 255, 255, 255, 255, 'b'}));
  SockWriteRaw(Bytes({255, 'c'}));
  EXPECT_EQ(PeerReceive(2), Bytes({255, 'c'}));
  SockSend("zz", 0);
  SockWriteText("");
  SockWriteText("d");
  EXPECT_EQ(PeerReceive(1), "d");
}

TEST_F(SockLink, LargeWritesReachThePeerWhole) {
  // Small buffers and a link that takes only what fits: short sends, and waits for room during
  // which the peer reads.
  SetBuffer(Door(), SO_SNDBUF, 32768);
  SetBuffer(Peer(), SO_RCVBUF, 32768);
  SocketSetBlocking(Door(), false);
  draining_ = true;
  for (const size_t size : {size_t(64) * 1024, size_t(256) * 1024}) {
    std::string screen(size, '\0');
    for (size_t i = 0; i < size; ++i) screen[i] = char((i * 7 + i / 256) & 0xFF);
    drained_.clear();
    SockSend(screen.data(), int32_t(size));
    drained_ += PeerReceive(size - drained_.size());
    EXPECT_EQ(drained_.size(), size);
    EXPECT_TRUE(drained_ == screen) << size;
  }
  EXPECT_GT(waits_, 0);  // the buffers did fill up
  EXPECT_TRUE(SockCarrier());  // a reader that keeps taking is no stalled one, however slow
}

TEST_F(SockLink, ACallerWhoStopsReadingCostsTheCarrierAfterTheStallBound) {
  // The peer takes nothing: the buffers fill, and each wait for room runs on the test clock.
  SetBuffer(Door(), SO_SNDBUF, 8192);
  SetBuffer(Peer(), SO_RCVBUF, 8192);
  const std::string screen(size_t(16) * 1024 * 1024, 'x');
  const int64_t start = NowMs();
  SockSend(screen.data(), int32_t(screen.size()));
  EXPECT_FALSE(SockCarrier());
  EXPECT_GE(NowMs() - start, SockSendStallMs);
  EXPECT_LE(NowMs() - start, SockSendStallMs + 1000);
  EXPECT_GT(waits_, 0);

  // Nothing more is sent to a lost caller, and no more waiting is done for one.
  const int64_t after = NowMs();
  SockWriteText("more");
  EXPECT_EQ(NowMs(), after);
}

class SockClosing : public SockLink, public ::testing::WithParamInterface<bool> {};

TEST_P(SockClosing, EndsTheConnectionAndLaterCallsDoNothing) {
  SockClose(GetParam());
  EXPECT_EQ(PeerReceive(1), "");  // the peer sees the end of the stream
  SockWriteText("late");
  EXPECT_FALSE(SockCharReady());
  EXPECT_EQ(SockReadChar(), 0);
}

INSTANTIATE_TEST_SUITE_P(Close, SockClosing, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "ShutDownFirst" : "Only"; });

#ifndef _WIN32
TEST_F(SockLink, AdoptingMakesTheSocketBlocking) {
  SocketSetBlocking(Door(), false);
  SockSetHandle(pair_.DoorHandle());
  EXPECT_EQ(fcntl(pair_.DoorHandle(), F_GETFL) & O_NONBLOCK, 0);
}
#endif

}  // namespace
}  // namespace vexil
