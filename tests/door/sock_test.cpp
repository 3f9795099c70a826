#include "door/sock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/socket.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vexil {
namespace {

// A connected TCP pair over loopback: one end is handed to the link as the BBS would, the
// other plays the caller's telnet client.
#ifdef _WIN32
using TRawSocket = SOCKET;
void CloseRaw(TRawSocket s) { closesocket(s); }
#else
using TRawSocket = int;
void CloseRaw(TRawSocket s) { close(s); }
#endif

bool MakePair(TRawSocket& door, TRawSocket& peer) {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
#endif
  const TRawSocket listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  bool ok = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  peer = socket(AF_INET, SOCK_STREAM, 0);
  ok = ok && connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  door = ok ? accept(listener, nullptr, nullptr) : TRawSocket(-1);
  CloseRaw(listener);
  return ok;
}

void MakeNonBlocking(TRawSocket s) {
#ifdef _WIN32
  u_long on = 1;
  ioctlsocket(s, FIONBIO, &on);
#else
  fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
#endif
}

void SetBuffer(TRawSocket s, int option, int bytes) {
  setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (const int v : values) s += char(v);
  return s;
}

// Socket tests wait on the real socket (bounded) only for bytes already on their way; every
// wait of the link itself runs on the fake clock.
constexpr int32_t ArrivalMs = 5000;

class SockLink : public ::testing::Test {
protected:
  void SetUp() override {
    InitSock();
    ASSERT_TRUE(MakePair(door_, peer_));
    SockSetHandle(int32_t(door_));
  }
  void TearDown() override {
    SockClose(false);
    CloseRaw(peer_);
  }

  void PeerSend(const std::string& bytes) {
    ASSERT_EQ(send(peer_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
  }
  void AwaitArrival() { ASSERT_EQ(SocketSelect(TSocket(door_), seRead, ArrivalMs), 1); }
  // One block from the peer, taken the way the door takes keys.
  std::string Exchange(const std::string& block) {
    PeerSend(block);
    AwaitArrival();
    std::string got;
    while (SockCharReady()) got += char(SockReadChar());
    return got;
  }
  std::string PeerReceive(size_t count) {
    std::string got;
    char buffer[4096];
    while (got.size() < count && SocketSelect(TSocket(peer_), seRead, ArrivalMs) == 1) {
      const int n = int(recv(peer_, buffer, sizeof buffer, 0));
      if (n <= 0) break;
      got.append(buffer, size_t(n));
    }
    return got;
  }
  void PeerReset() {
    linger abort{1, 0};
    setsockopt(peer_, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    CloseRaw(peer_);
    peer_ = TRawSocket(-1);
  }

  // A fake clock whose waits also let the peer read what has arrived: the caller's client
  // keeps reading while the door waits for room to send, all in this one thread.
  class TDrainingClock : public TFakeClock {
  public:
    explicit TDrainingClock(SockLink& test) : test_(test) {}
    bool WaitFor(int32_t ms, const std::function<bool(int32_t)>& wait) override {
      if (test_.draining_) test_.PeerDrain();
      ++test_.waits_;
      return TFakeClock::WaitFor(ms, wait);
    }

  private:
    SockLink& test_;
  };

  void PeerDrain() {
    char buffer[4096];
    while (SocketSelect(TSocket(peer_), seRead, 0) == 1) {
      const int n = int(recv(peer_, buffer, sizeof buffer, 0));
      if (n <= 0) break;
      drained_.append(buffer, size_t(n));
    }
  }

  TDrainingClock clock_{*this};
  TScopedClock scoped_{clock_};
  bool draining_ = false;
  int waits_ = 0;
  std::string drained_;
  TRawSocket door_{};
  TRawSocket peer_{};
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
    SockInBuf = c.in;
    TelnetFilter();
    EXPECT_EQ(SockInBuf, c.out) << c.what;
  }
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
      {"command split over two blocks is data in the second",
       {Bytes({'x', 255}), Bytes({253, 1, 'y'})},
       Bytes({'x', 253, 1, 'y'})},
      {"subnegotiation cut by the block end", {Bytes({255, 250, 24, 0}), "ANSI"}, "ANSI"},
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
  PeerSend(Bytes({255, 251, 1, 255, 251}));
  AwaitArrival();
  EXPECT_FALSE(SockCharReady());
  EXPECT_TRUE(SockCarrier());
}

TEST_F(SockLink, PeekLeavesTheByteAndReadTakesIt) {
  PeerSend("ab");
  AwaitArrival();
  // No SockCharReady first: the read waits for the byte itself.
  EXPECT_EQ(SockPeekChar(), 'a');
  EXPECT_EQ(SockPeekChar(), 'a');
  EXPECT_EQ(SockReadChar(), 'a');
  EXPECT_EQ(SockReadChar(), 'b');
}

class SockPeerEnd : public SockLink, public ::testing::WithParamInterface<bool> {};

TEST_P(SockPeerEnd, ClearsTheCarrierForGood) {
  if (GetParam()) {
    PeerReset();
  } else {
    PeerSend("hi");
    CloseRaw(peer_);
    peer_ = TRawSocket(-1);
    // What the caller sent before hanging up still comes first.
    AwaitArrival();
    EXPECT_EQ(SockReadChar(), 'h');
    EXPECT_EQ(SockReadChar(), 'i');
  }
  AwaitArrival();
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
  SetBuffer(door_, SO_SNDBUF, 32768);
  SetBuffer(peer_, SO_RCVBUF, 32768);
  MakeNonBlocking(door_);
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
  MakeNonBlocking(door_);
  SockSetHandle(int32_t(door_));
  EXPECT_EQ(fcntl(door_, F_GETFL) & O_NONBLOCK, 0);
}
#endif

}  // namespace
}  // namespace vexil
