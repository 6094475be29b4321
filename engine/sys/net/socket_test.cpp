#include "sys/net/socket.h"

#include <gtest/gtest.h>
#include <time.h>

#include <type_traits>

namespace {

static_assert(!std::is_copy_constructible_v<CSocket> && !std::is_copy_assignable_v<CSocket>, "a socket has one owner");

constexpr uint32_t kLoopback = 0x7F000001u;  // 127.0.0.1

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(initSockets()); }
  void TearDown() override { shutdownSockets(); }

  // A non-blocking UDP socket on 127.0.0.1 at a port the system picks.
  static void openLoopbackUdp(CSocket& socket, CNetAddress& address) {
    ASSERT_TRUE(socket.createUdp());
    ASSERT_TRUE(socket.setBlocking(false));
    ASSERT_TRUE(socket.bind(0, kLoopback));
    // The bind asked for port 0, so the real port is known only by asking the socket; peers send
    // to this address.
    ASSERT_TRUE(socket.getLocalAddress(address));
    ASSERT_EQ(address.getAddress().getHostOrder(), kLoopback);
    ASSERT_NE(address.getPort(), 0);
  }

  // Waits (a bounded number of status checks with short sleeps) until status
  // has the bit.
  static bool waitFor(CSocket& socket, int32_t bit) {
    // 2000 checks with pauses of 1,000,000 ns (1 ms) bound the wait at roughly two seconds or a
    // little more, so a lost event fails the test instead of hanging it.
    for (int32_t i = 0; i < 2000; ++i) {
      if ((socket.getStatus() & bit) != 0) return true;
      struct timespec pause = {0, 1000000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }
};

TEST_F(SocketTest, NothingWorksBeforeStartUp) {
  // Undoes SetUp so that the flag is clear while the socket is used.
  shutdownSockets();
  CSocket socket;
  EXPECT_FALSE(socket.createUdp());
  EXPECT_FALSE(socket.isOpen());
  EXPECT_EQ(socket.getStatus(), kSocketError);
  char byte = 0;
  EXPECT_EQ(socket.receive(&byte, 1, nullptr), -1);
  EXPECT_EQ(socket.close(), 1);
}

TEST_F(SocketTest, DatagramsOnLoopback) {
  CSocket a;
  CSocket b;
  CNetAddress addressA;
  CNetAddress addressB;
  openLoopbackUdp(a, addressA);
  openLoopbackUdp(b, addressB);

  uint8_t buffer[64] = {};
  CNetAddress sender;
  // The socket is non-blocking, so an empty queue returns at once with would-block, which
  // receive() turns into 0.
  EXPECT_EQ(b.receive(buffer, sizeof(buffer), &sender), 0);
  EXPECT_EQ(getLastSocketError(), WSAEWOULDBLOCK);
  EXPECT_EQ(b.getStatus() & kSocketReadable, 0);

  const uint8_t message[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(a.send(message, 5, &addressB), 5);
  ASSERT_TRUE(waitFor(b, kSocketReadable));
  EXPECT_EQ(b.receive(buffer, sizeof(buffer), &sender), 5);
  EXPECT_EQ(buffer[4], 5);
  EXPECT_STREQ(sender.toString().c_str(), addressA.toString().c_str());
  EXPECT_EQ(b.receive(buffer, sizeof(buffer), &sender), 0);

  // A datagram longer than the buffer gives the buffer's worth.
  uint8_t big[100] = {};
  big[2] = 9;
  EXPECT_EQ(a.send(big, 100, &addressB), 100);
  ASSERT_TRUE(waitFor(b, kSocketReadable));
  // Only 3 of the 100 bytes fit; UDP drops the rest of that datagram instead of keeping it for the
  // next read.
  EXPECT_EQ(b.receive(buffer, 3, nullptr), 3);
  EXPECT_EQ(buffer[2], 9);

  EXPECT_TRUE(a.setBroadcast(true));
  EXPECT_TRUE(a.setBufferSizes(65536, 0));
  // Sizes of zero skip both options, so this succeeds without a system call.
  EXPECT_TRUE(a.setBufferSizes(0, 0));
}

TEST_F(SocketTest, CloseTwiceAndTake) {
  CSocket a;
  EXPECT_EQ(a.close(), 1);
  ASSERT_TRUE(a.createUdp());
  const int32_t handle = a.getHandle();
  CSocket b;
  b.take(a);
  EXPECT_FALSE(a.isOpen());
  EXPECT_EQ(b.getHandle(), handle);
  EXPECT_EQ(b.close(), 1);
  // The second close finds the handle at -1 and has nothing to do, which counts as success.
  EXPECT_EQ(b.close(), 1);
  EXPECT_FALSE(b.isOpen());
  // Creating again closes what was held first.
  ASSERT_TRUE(b.createUdp());
  ASSERT_TRUE(b.createUdp());
  EXPECT_EQ(b.close(), 1);
}

TEST_F(SocketTest, StreamPeerClosedAndNotConnected) {
  CSocket listener;
  ASSERT_TRUE(listener.createTcp(false));
  ASSERT_TRUE(listener.bind(0, kLoopback));
  ASSERT_TRUE(listener.listen());
  CNetAddress listening;
  ASSERT_TRUE(listener.getLocalAddress(listening));

  CSocket client;
  ASSERT_TRUE(client.createTcp(false));
  char byte = 0;
  // Not connected yet: nothing to read, and no error.
  EXPECT_EQ(client.receive(&byte, 1, nullptr), 0);
  EXPECT_EQ(getLastSocketError(), WSAENOTCONN);
  EXPECT_TRUE(client.connect(listening));

  // Accepting on a non-blocking listener fails while no connection is queued; a queued one makes
  // the listener readable.
  ASSERT_TRUE(waitFor(listener, kSocketReadable));
  CSocket server;
  CNetAddress peer;
  ASSERT_TRUE(listener.accept(server, peer));
  EXPECT_EQ(peer.getAddress().getHostOrder(), kLoopback);
  ASSERT_TRUE(waitFor(client, kSocketWritable));

  const char hello[3] = {'h', 'i', '!'};
  EXPECT_EQ(client.send(hello, 3, nullptr), 3);
  // In blocking mode the next receive waits for the bytes, and the one after client.close() waits
  // for the end of the stream, so neither needs waitFor().
  ASSERT_TRUE(server.setBlocking(true));
  char got[8] = {};
  EXPECT_EQ(server.receive(got, sizeof(got), nullptr), 3);
  EXPECT_EQ(got[2], '!');

  EXPECT_EQ(client.close(), 1);
  EXPECT_EQ(server.receive(got, sizeof(got), nullptr), -2);
  // Writing to a closed connection fails with an error code and never ends
  // the process with SIGPIPE.
  int32_t result = 0;
  // The first send after the close may still succeed, because the system learns that the peer is
  // gone only from its reply. The loop therefore repeats until a send fails.
  for (int32_t i = 0; i < 2000 && result >= 0; ++i) {
    result = server.send(hello, 3, nullptr);
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, nullptr);
  }
  EXPECT_EQ(result, -1);
}

}  // namespace
