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

}  // namespace
}  // namespace vexil
