#include "platform/socket.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "support/filehandle.h"
#include "support/loopback.h"
#include "support/tempdir.h"

namespace vexil {
namespace {

TEST(Socket, OnlyAConnectedStreamSocketIsOne) {
  TLoopbackPair pair;  // also starts Winsock for the raw socket below
  ASSERT_TRUE(pair.Ok());
  EXPECT_TRUE(SocketConnected(SocketAdopt(pair.DoorHandle())));

  TTempDir dir;
  TOpenFileHandle file(dir.Path("not-a-socket"));
  ASSERT_TRUE(file.Ok());
  EXPECT_FALSE(SocketConnected(SocketAdopt(file.Number())));
  EXPECT_FALSE(SocketConnected(NoSocket));

  // A socket, but connected to nobody.
  const auto lone = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_FALSE(SocketConnected(TSocket(lone)));
#ifdef _WIN32
  closesocket(lone);
#else
  close(lone);
#endif
  EXPECT_FALSE(SocketConnected(TSocket(lone)));  // nor a closed one
  pair.CloseDoorEnd();
}

// A Windows BBS may tie the caller's socket to an event of its own before it starts the door:
// the socket then stays non-blocking and refuses every change of its mode. Sends must go all
// the same, and the send that must not wait never does.
TEST(Socket, SendsGoOnASocketTheBbsTiedToAnEvent) {
  TLoopbackPair pair;
  ASSERT_TRUE(pair.Ok());
  const TSocket s = SocketAdopt(pair.DoorHandle());
#ifdef _WIN32
  const WSAEVENT event = WSACreateEvent();
  ASSERT_EQ(WSAEventSelect(SOCKET(s), event, FD_READ | FD_CLOSE), 0);
#endif
  EXPECT_EQ(SocketSendNoWait(s, "hello", 5), 5);
  EXPECT_EQ(pair.ReadUntil("hello"), "hello");
  pair.CloseDoorEnd();
#ifdef _WIN32
  WSACloseEvent(event);
#endif
}

// The caller's hang-up shows while what it sent before is still waiting to be received.
void PeerGoneBeforeItsLastBytes(bool reset) {
  TLoopbackPair pair;
  ASSERT_TRUE(pair.Ok());
  const TSocket s = SocketAdopt(pair.DoorHandle());
  pair.Send("keys");
  EXPECT_FALSE(SocketPeerGone(s));
  if (reset) pair.Reset();
  else pair.HangUp();
  EXPECT_TRUE(SocketPeerGone(s));
  EXPECT_FALSE(SocketPeerGone(NoSocket));
  pair.CloseDoorEnd();
}

TEST(Socket, APeerThatBrokeOffShowsBeforeItsLastBytesAreRead) { PeerGoneBeforeItsLastBytes(true); }

// (Not on Windows: Winsock tells an orderly close only once the bytes before it are read.)
#ifndef _WIN32
TEST(Socket, APeerThatClosedShowsBeforeItsLastBytesAreRead) { PeerGoneBeforeItsLastBytes(false); }
#endif

}  // namespace
}  // namespace vexil
