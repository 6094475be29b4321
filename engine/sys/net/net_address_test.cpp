/*
 * Checks the address types by sending known addresses through each conversion and comparing the
 * results: numbers to dotted text, host order to bytes, CNetAddress to sockaddr_in and back, and
 * text to address and port. Table-driven cases pair good texts with bad ones, and start from a
 * recognisable address so that a refused text can be seen to change nothing. The last test covers
 * the inputs that end the process.
 */
#include "sys/net/net_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

TEST(NetAddress, FormatsDottedAddressColonAndPort) {
  const CNetAddress address(CIPAddress(10, 0, 0, 7), 12345);
  EXPECT_STREQ(address.toString().c_str(), "10.0.0.7:12345");
  EXPECT_STREQ(CIPAddress(255, 255, 255, 255).toString().c_str(), "255.255.255.255");
}

TEST(NetAddress, ByteOrders) {
  const CIPAddress ip(10, 0, 0, 7);
  // The first byte is the most significant: 10 lands in bits 24 to 31 and 7 in bits 0 to 7, giving
  // 0x0A000007 on any machine.
  EXPECT_EQ(ip.getHostOrder(), 0x0A000007u);
  EXPECT_EQ(ip.getByte(0), 10);
  EXPECT_EQ(ip.getByte(3), 7);
  CIPAddress back;
  back.setHostOrder(0xC0A80114u);
  EXPECT_STREQ(back.toString().c_str(), "192.168.1.20");

  // The socket form keeps the first byte first in memory, the port big-endian.
  const CNetAddress address(ip, 0x3039);
  sockaddr_in raw;
  // Starting from 0xAB instead of zeros exposes a field that toSockaddr leaves unwritten, sin_zero
  // above all.
  std::memset(&raw, 0xAB, sizeof(raw));
  address.toSockaddr(reinterpret_cast<sockaddr*>(&raw));
  const uint8_t* addressBytes = reinterpret_cast<const uint8_t*>(&raw.sin_addr.s_addr);
  const uint8_t* portBytes = reinterpret_cast<const uint8_t*>(&raw.sin_port);
  EXPECT_EQ(raw.sin_family, AF_INET);
  EXPECT_EQ(addressBytes[0], 10);
  EXPECT_EQ(addressBytes[3], 7);
  // 0x3039 is 12345. Its two bytes differ, so a port left in little-endian order would show 0x39
  // first and fail here.
  EXPECT_EQ(portBytes[0], 0x30);
  EXPECT_EQ(portBytes[1], 0x39);
  for (uint8_t zero : raw.sin_zero) EXPECT_EQ(zero, 0);

  CNetAddress again;
  again.setFromSockaddr(reinterpret_cast<const sockaddr*>(&raw));
  EXPECT_EQ(again.getNetworkOrder(), address.getNetworkOrder());
  EXPECT_EQ(again.getPort(), 0x3039);
}

TEST(NetAddress, ParsesTexts) {
  struct SCase {
    const char* text;
    bool ok;
    uint32_t address;  // host order
    uint16_t port;
  };
  const SCase cases[] = {
      {"192.168.1.20:80", true, 0xC0A80114u, 80},
      {"0.0.0.0:0", true, 0, 0},
      {"255.255.255.255:65535", true, 0xFFFFFFFFu, 65535},
      {"1.2.3.4:70000", false, 0, 0},
      {"300.1.1.1:80", false, 0, 0},
      {"1.2.3.4", false, 0, 0},
      {"1.2.3:80", false, 0, 0},
      {"-1.2.3.4:80", false, 0, 0},
      {"1.2.3.4:-5", false, 0, 0},
      {"", false, 0, 0},
      {"host:80", false, 0, 0},
  };
  for (const SCase& c : cases) {
    CNetAddress address(CIPAddress(9, 9, 9, 9), 99);
    EXPECT_EQ(address.parse(c.text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(address.getAddress().getHostOrder(), c.address) << c.text;
      EXPECT_EQ(address.getPort(), c.port) << c.text;
    } else {
      EXPECT_STREQ(address.toString().c_str(), "9.9.9.9:99") << c.text;
    }
  }
}

TEST(NetAddress, DottedTextsWithoutPort) {
  struct SCase {
    const char* text;
    bool ok;
  };
  const SCase cases[] = {{"127.0.0.2", true}, {"1.2.3.300", false}, {"1.2.3", false},
                         {"a.b.c.d", false},  {"256.0.0.0", false}, {"", false}};
  for (const SCase& c : cases) {
    CIPAddress address(1, 1, 1, 1);
    EXPECT_EQ(address.set(c.text), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(address.getHostOrder(), 0x01010101u) << c.text;
    }
  }
  CIPAddress address;
  EXPECT_FALSE(address.set(1, 2, 3, 256));
  EXPECT_FALSE(address.set(-1, 2, 3, 4));
  EXPECT_TRUE(address.set(1, 2, 3, 255));
}

TEST(NetAddressDeathTest, ThrowingFormsAreFatal) {
  // EXPECT_EXIT runs the statement in a child process and matches its stderr, so the fatal error
  // does not end the test run.
  EXPECT_EXIT(CIPAddress(256, 0, 0, 1), ::testing::ExitedWithCode(1), "Invalid IP values: 256, 0, 0, 1");
  EXPECT_EXIT(CIPAddress("1.2.3.300"), ::testing::ExitedWithCode(1), "Invalid dotted decimal string: 1.2.3.300");
  sockaddr_in6 v6;
  std::memset(&v6, 0, sizeof(v6));
  v6.sin6_family = AF_INET6;
  EXPECT_EXIT(CNetAddress().setFromSockaddr(reinterpret_cast<const sockaddr*>(&v6)), ::testing::ExitedWithCode(1),
              "sockaddr is not of AF_INET family!");
}

}  // namespace
