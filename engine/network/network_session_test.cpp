/*
 * Runs LAN sessions over real UDP sockets on loopback addresses and checks the host list, session
 * state and drop counters that result. Two sessions, a and b, share one thread, so no datagram is
 * read until a test polls them; pumpUntil() alternates polls with short pauses until a condition
 * holds or its rounds run out. CRawPeer plays further machines by sending hand-built packets,
 * valid or not, and reading the raw replies. The last test instead runs host and member as a
 * parent process and its forked child.
 */
#include "network/network_session.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/math/random.h"
#include "entity/property_members.h"

namespace {

constexpr uint32_t kAddressA = 0x7F000001u;  // 127.0.0.1
constexpr uint32_t kAddressB = 0x7F000002u;  // 127.0.0.2
constexpr uint32_t kAddressC = 0x7F000003u;  // 127.0.0.3, a hand-driven peer

void pause1ms() {
  struct timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

// Every test process takes its own port, so that test processes running at
// once on one machine do not meet.
// A forked child keeps its parent's.
const uint16_t s_testPort = static_cast<uint16_t>(20000 + getpid() % 20000);
// The value lies in 20000..39999: process id 45678 gives 20000 + 5678 = 25678. It is computed at
// static initialisation, before main() and so before any fork, which is how both processes of the
// two-process test agree on it.
uint16_t testPort() { return s_testPort; }

SNetworkSettings settingsFor(uint32_t self, uint32_t other) {
  SNetworkSettings settings;
  settings.bindAddress = self;
  settings.port = testPort();
  settings.discoveryAddress = other;
  return settings;
}

// Polls both sessions until done() holds (at most about two seconds).
bool pumpUntil(std::initializer_list<CNetwork*> sessions, const std::function<bool()>& done) {
  // done() runs after each round of polls and before the pause, so it is evaluated at least once
  // and may have side effects; CRawPeer::collect() drains its socket in it. Running out of rounds
  // returns false, so callers that depend on the condition have to test the result.
  for (int32_t i = 0; i < 2000; ++i) {
    for (CNetwork* session : sessions) session->poll();
    if (done()) return true;
    pause1ms();
  }
  return false;
}

// A peer driven by hand: a plain socket that sends encoded packets and reads
// what comes back.
class CRawPeer {
 public:
  explicit CRawPeer(uint32_t address) {
    EXPECT_TRUE(m_socket.createUdp());
    // Non-blocking, because collect() reads until the socket has nothing left; a blocking read
    // would stall the thread that also has to poll the sessions.
    EXPECT_TRUE(m_socket.setBlocking(false));
    EXPECT_TRUE(m_socket.bind(testPort(), address));
  }
  void send(const uint8_t* bytes, int32_t size, uint32_t to) {
    CIPAddress ip;
    ip.setHostOrder(to);
    const CNetAddress target(ip, testPort());
    EXPECT_EQ(m_socket.send(bytes, size, &target), size);
  }
  void send(const CPacket& packet, uint32_t token, uint32_t to) {
    uint8_t buffer[kPacketSendBufferSize];
    send(buffer, encodePacket(buffer, sizeof(buffer), packet, token), to);
  }
  // The datagrams that arrive within the time the sessions take to poll.
  std::vector<std::vector<uint8_t>> collect(std::initializer_list<CNetwork*> sessions, size_t wanted) {
    // Each round drains the socket, so the result can hold more than wanted. After a timeout it
    // holds fewer, so callers check the size.
    std::vector<std::vector<uint8_t>> got;
    pumpUntil(sessions, [&] {
      uint8_t buffer[2048];
      int32_t size;
      while ((size = m_socket.receive(buffer, sizeof(buffer), nullptr)) > 0) got.emplace_back(buffer, buffer + size);
      return got.size() >= wanted;
    });
    return got;
  }

 private:
  CSocket m_socket;
};

uint32_t readLe32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

class SessionTest : public ::testing::Test {
 protected:
  // init() follows initSockets() and enters this machine as host 0 with player id 1. The
  // replication endpoint is global, so it is cleared here as well in case an earlier test left one
  // installed.
  void SetUp() override {
    ASSERT_TRUE(initSockets());
    setEntityReplicationEndpoint(nullptr);
    a.init();
    b.init();
  }
  void TearDown() override {
    a.leaveSession();
    b.leaveSession();
    setEntityReplicationEndpoint(nullptr);
    shutdownSockets();
  }

  // a hosts, b finds and joins it.
  void hostFindJoin() {
    // a has to host before b searches: the search is issued once here, and a machine that is not
    // hosting refuses it.
    a.hostLocalSession();
    b.findLocalSessions();
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.getFoundSessionCount() == 1; }));
    b.joinLocalSession(b.getFoundSession(0));
    // The two ends settle separately: a lists b when the join arrives, while b's own entry changes
    // from id 1 to 2 only when a's answer has come back.
    ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.getHostCount() == 2 && b.getHost(0).playerId == 2; }));
  }

  CQXONetwork a{settingsFor(kAddressA, kAddressB)};
  CQXONetwork b{settingsFor(kAddressB, kAddressA)};
};

TEST_F(SessionTest, StartsIdleWithThisMachineAsHostZero) {
  CQXONetwork fresh;
  EXPECT_EQ(fresh.getHostCount(), 0);
  EXPECT_EQ(fresh.getSessionHostIndex(), -1);
  EXPECT_EQ(fresh.getState(), eNetState_Idle);
  EXPECT_STREQ(fresh.getHost(15).getTypeName().c_str(), "NetHost");
  EXPECT_EQ(fresh.getHost(15).playerId, kNoPlayerId);
  for (int32_t i = 0; i < kSearchIdSize; ++i) EXPECT_EQ(fresh.getSearchId()[i], 0xFF);

  EXPECT_EQ(a.getHostCount(), 1);
  EXPECT_EQ(a.getHost(0).address, kAddressA);
  EXPECT_EQ(a.getHost(0).playerId, 1u);
  EXPECT_EQ(a.getSessionToken(), b.getSessionToken());
  EXPECT_TRUE(g_packetRegistry.contains(&g_packetDescriptor_BeginSession));
  // Idle: no socket, so the poll reads nothing.
  EXPECT_FALSE(a.isSocketOpen());
  a.poll();
}

TEST_F(SessionTest, HostFindJoinBegin) {
  // The search id is drawn from the global random generator, so a fixed seed makes its bytes
  // predictable.
  randomSeed = 12345;
  a.hostLocalSession();
  EXPECT_EQ(a.getState(), eNetState_Hosting);
  EXPECT_EQ(a.getSessionHostIndex(), 0);
  b.findLocalSessions();
  EXPECT_EQ(b.getState(), eNetState_Searching);
  EXPECT_EQ(b.getSessionHostIndex(), -1);
  // The search id: the low bytes of eight steps of x' = (1103515245 x + 12345) mod 2^31 from 12345.
  uint64_t x = 12345;
  for (int32_t i = 0; i < kSearchIdSize; ++i) {
    // The 64-bit product cannot overflow, as both factors are below 2^31. The first step gives x =
    // 1406932606, whose low byte is 126 (0x7E); the second id byte is 0xDF.
    x = (1103515245ull * x + 12345ull) % 2147483648ull;
    EXPECT_EQ(b.getSearchId()[i], x & 0xFF) << i;
  }

  ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.getFoundSessionCount() == 1; }));
  EXPECT_EQ(b.getFoundSession(0).hostAddress, kAddressA);

  b.joinLocalSession(b.getFoundSession(0));
  // Joining takes effect on b at once, before any poll: b lists a as host 1 behind itself. The
  // indexes are therefore local to each machine, a being host 0 in its own list and host 1 in b's.
  EXPECT_EQ(b.getState(), eNetState_Joined);
  EXPECT_EQ(b.getHostCount(), 2);
  EXPECT_EQ(b.getSessionHostIndex(), 1);
  EXPECT_EQ(b.getHostAddress(1), kAddressA);
  ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return a.getHostCount() == 2 && b.getHost(0).playerId == 2; }));
  EXPECT_EQ(a.getHostAddress(1), kAddressB);
  EXPECT_EQ(a.getHost(1).playerId, 2u);

  EXPECT_TRUE(a.beginSession());
  EXPECT_EQ(a.getState(), eNetState_HostStarted);
  EXPECT_EQ(a.getPlayerId(0), 1u);
  EXPECT_EQ(a.getPlayerId(1), 2u);
  EXPECT_EQ(a.getPlayerId(2), kNoPlayerId);
  ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.isSessionStarted(); }));
  EXPECT_EQ(b.getState(), eNetState_MemberStarted);
  // Player ids follow the order a sent with the start, not b's own host list: b is host 0 to
  // itself with id 2, yet getPlayerId(0) is 1 on both machines.
  EXPECT_EQ(b.getPlayerId(0), 1u);
  EXPECT_EQ(b.getPlayerId(1), 2u);
  EXPECT_FALSE(a.isSessionStarted());
  EXPECT_EQ(a.getDropCounts().total(), 0);
  EXPECT_EQ(b.getDropCounts().total(), 0);

  b.leaveSession();
  EXPECT_EQ(b.getHostCount(), 0);
  EXPECT_FALSE(b.isSocketOpen());
  // Leaving empties the list and closes the socket but keeps the state, so the state alone does
  // not tell whether a session is live.
  EXPECT_EQ(b.getState(), eNetState_MemberStarted);
}

TEST_F(SessionTest, JoinAnswersEachHostsIdInOrderThenAnnouncesTheNewcomer) {
  a.hostLocalSession();
  constexpr uint32_t kAddressD = 0x7F000004u;
  CRawPeer earlier(kAddressD);
  // Listing the peer by hand spares it a join. Without an id given, the counter supplies 2, which
  // makes the joiner's id 3.
  ASSERT_EQ(a.addHost(kAddressD, kNoPlayerId), 1);  // id 2
  CRawPeer joiner(kAddressC);
  CPacket_JoinLocalSession join;
  joiner.send(join, a.getSessionToken(), kAddressA);

  const std::vector<std::vector<uint8_t>> burst = joiner.collect({&a}, 3);
  ASSERT_EQ(burst.size(), 3u);
  const uint16_t addPlayerId = computePacketWireId("CPacket_LocalSessionAddPlayer");
  const uint32_t expected[3] = {1, 2, 3};
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(burst[i].size(), 6u);  // wire id, then the u32 player id
    EXPECT_EQ(burst[i][0] | (burst[i][1] << 8), addPlayerId);
    EXPECT_EQ(readLe32(&burst[i][2]), expected[i]) << i;
  }
  const std::vector<std::vector<uint8_t>> announce = earlier.collect({&a}, 1);
  ASSERT_EQ(announce.size(), 1u);
  EXPECT_EQ(readLe32(&announce[0][2]), 3u);
  EXPECT_EQ(a.getHostCount(), 3);
  EXPECT_EQ(a.getHostAddress(2), kAddressC);
}

TEST_F(SessionTest, BeginOnlyInStatesFourAndSix) {
  b.findLocalSessions();
  const int32_t sent = b.getSentCount();
  EXPECT_FALSE(b.beginSession());
  EXPECT_EQ(b.getSentCount(), sent);
  EXPECT_EQ(b.getState(), eNetState_Searching);
  EXPECT_FALSE(a.beginSession());  // idle
  EXPECT_EQ(a.getState(), eNetState_Idle);
}

TEST_F(SessionTest, ForeignAndMalformedDatagramsChangeNothing) {
  a.hostLocalSession();
  b.findLocalSessions();
  CRawPeer stranger(kAddressC);

  // An answer to some other search.
  CPacket_LocalSessionFound found;
  uint8_t otherId[kSearchIdSize];
  // XOR with 0x5A flips four bits of every byte, so the id differs from b's whatever b drew.
  for (int32_t i = 0; i < kSearchIdSize; ++i) otherId[i] = static_cast<uint8_t>(b.getSearchId()[i] ^ 0x5A);
  found.setSearchId(otherId);
  stranger.send(found, b.getSessionToken(), kAddressB);
  // Bytes that decode to nothing: too short, an unknown wire id, a foreign build's token, an empty datagram.
  const uint8_t oneByte[1] = {0x42};
  const uint8_t unknown[6] = {0xEF, 0xBE, 0, 0, 0, 0};
  stranger.send(oneByte, 1, kAddressB);
  stranger.send(unknown, 6, kAddressB);
  stranger.send(found, b.getSessionToken() + 1, kAddressB);
  stranger.send(oneByte, 0, kAddressB);
  // Only b is polled, so a has not yet read b's search and cannot have answered it; that keeps the
  // found list empty for the checks below. The four undecodable datagrams are the single byte, the
  // unknown id, the token off by one and the empty one.
  ASSERT_TRUE(pumpUntil({&b}, [&] {
    const SSessionDropCounts& drops = b.getDropCounts();
    return drops.foreignSearchId == 1 && drops.undecodable == 4;
  }));
  EXPECT_EQ(b.getFoundSessionCount(), 0);
  EXPECT_EQ(b.getState(), eNetState_Searching);

  // b joins a; a stranger then claims to be the host with add-player and begin.
  ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.getFoundSessionCount() == 1; }));
  b.joinLocalSession(b.getFoundSession(0));
  ASSERT_TRUE(pumpUntil({&a, &b}, [&] { return b.getHost(0).playerId == 2; }));
  CPacket_LocalSessionAddPlayer add;
  add.setPlayerId(77);
  CPacket_BeginSession begin;
  for (int32_t i = 0; i < kBeginSessionIdCount; ++i) begin.setPlayerId(i, 900 + i);
  stranger.send(add, b.getSessionToken(), kAddressB);
  stranger.send(begin, b.getSessionToken(), kAddressB);
  ASSERT_TRUE(pumpUntil({&b}, [&] { return b.getDropCounts().notFromSessionHost == 2; }));
  EXPECT_EQ(b.getHost(0).playerId, 2u);
  EXPECT_EQ(b.getState(), eNetState_Joined);

  // Joins and find requests reach a machine that is not hosting: refused.
  CPacket_JoinLocalSession join;
  stranger.send(join, b.getSessionToken(), kAddressB);
  CPacket_FindLocalSession find;
  find.setSearchId(otherId);
  stranger.send(find, b.getSessionToken(), kAddressB);
  ASSERT_TRUE(pumpUntil({&b}, [&] { return b.getDropCounts().notHosting == 2; }));
  EXPECT_EQ(b.getHostCount(), 2);

  // A second join from a listed address adds nothing.
  const int32_t hosts = a.getHostCount();
  stranger.send(join, a.getSessionToken(), kAddressA);
  ASSERT_TRUE(pumpUntil({&a}, [&] { return a.getHostCount() == hosts + 1; }));
  stranger.send(join, a.getSessionToken(), kAddressA);
  ASSERT_TRUE(pumpUntil({&a}, [&] { return a.getDropCounts().alreadyListed == 1; }));
  EXPECT_EQ(a.getHostCount(), hosts + 1);
}

TEST_F(SessionTest, FoundListKeepsEightHostsOnceEach) {
  b.findLocalSessions();
  CPacket_LocalSessionFound found;
  found.setSearchId(b.getSearchId());
  std::vector<std::unique_ptr<CRawPeer>> hosts;
  // Nine peers for eight places. Were the repeated answer from the first peer given a place of its
  // own, two peers would be left over and the list would no longer match address for address.
  for (uint32_t i = 0; i < 9; ++i) {
    hosts.push_back(std::make_unique<CRawPeer>(0x7F000010u + i));  // 127.0.0.16 and up
    hosts.back()->send(found, b.getSessionToken(), kAddressB);
    if (i == 0) hosts.back()->send(found, b.getSessionToken(), kAddressB);  // an answer repeated
  }
  ASSERT_TRUE(pumpUntil({&b}, [&] { return b.getDropCounts().foundListFull == 1; }));
  ASSERT_EQ(b.getFoundSessionCount(), kMaxFoundSessions);
  for (int32_t i = 0; i < kMaxFoundSessions; ++i) {
    EXPECT_EQ(b.getFoundSession(i).hostAddress, 0x7F000010u + static_cast<uint32_t>(i));
    for (uint8_t byte : b.getFoundSession(i).info) ASSERT_EQ(byte, 0);
  }
  // A host's own answer reaching it while it is not searching is ignored.
  a.hostLocalSession();
  hosts[0]->send(found, a.getSessionToken(), kAddressA);
  ASSERT_TRUE(pumpUntil({&a}, [&] { return a.getDropCounts().notSearching == 1; }));
  EXPECT_EQ(a.getFoundSessionCount(), 0);
}

TEST_F(SessionTest, FullHostListRefusesJoins) {
  a.hostLocalSession();
  // a already fills entry 0, so starting at 1 adds one fewer than the limit. The addresses are
  // mere list entries with no machine behind them.
  for (int32_t i = 1; i < kMaxNetHosts; ++i) a.addHost(0x0A000000u + static_cast<uint32_t>(i), kNoPlayerId);
  ASSERT_EQ(a.getHostCount(), kMaxNetHosts);
  CRawPeer joiner(kAddressC);
  CPacket_JoinLocalSession join;
  joiner.send(join, a.getSessionToken(), kAddressA);
  ASSERT_TRUE(pumpUntil({&a}, [&] { return a.getDropCounts().hostListFull == 1; }));
  EXPECT_EQ(a.getHostCount(), kMaxNetHosts);
  EXPECT_EQ(a.findHostIndex(kAddressC), -1);
}

TEST_F(SessionTest, HostListAddRemoveFind) {
  EXPECT_EQ(a.addHost(0x0A000002u, 40), 1);
  EXPECT_EQ(a.addHost(0x0A000003u, kNoPlayerId), 2);
  EXPECT_EQ(a.getHost(2).playerId, 2u);  // the counter's next value after this machine's 1
  a.removeHost(1);
  EXPECT_EQ(a.getHostCount(), 2);
  // Removal closes the gap, so the entry at index 2 moves to 1 and an index kept from before no
  // longer holds.
  EXPECT_EQ(a.findHostIndex(0x0A000003u), 1);
  EXPECT_EQ(a.findHostIndex(0x0A000002u), -1);
  EXPECT_EQ(a.getHostAddress(5), 0u);
}

TEST_F(SessionTest, IsHostWhileNetworkPlayIsOff) {
  hostFindJoin();
  EXPECT_TRUE(a.isHost());
  EXPECT_TRUE(b.isHost());
  // With no endpoint installed both sessions count as host, even b, which has joined a. Installing
  // one switches network play on globally, and the answer then follows the session role.
  setEntityReplicationEndpoint(&b);
  EXPECT_TRUE(a.isHost());
  EXPECT_FALSE(b.isHost());
}

TEST(SessionDeathTest, SeventeenthHostIsFatal) {
  CQXONetwork network;
  network.init();
  for (int32_t i = 1; i < kMaxNetHosts; ++i) network.addHost(static_cast<uint32_t>(i), kNoPlayerId);
  EXPECT_EXIT(network.addHost(99, kNoPlayerId), ::testing::ExitedWithCode(1), "Host list Full");
}

TEST(SessionDeathTest, SocketFailureIsFatal) {
  // Sockets not started: the socket cannot be made.
  shutdownSockets();
  CQXONetwork network;
  network.init();
  EXPECT_EXIT(network.hostLocalSession(), ::testing::ExitedWithCode(1), "Error Creating Socket!");
}

// Two processes on one machine: this one hosts, a child finds, joins and
// waits for the start; the child's exit code says how far it got.
TEST(SessionProcesses, TwoProcessesFindEachOtherAndBegin) {
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    initSockets();
    CQXONetwork member(settingsFor(kAddressB, kAddressA));
    member.init();
    // Search again now and then until the host is up.
    int32_t code = 10;
    // The exit code stays 10 if no start arrives, is 20 if one arrives with wrong ids, and 0 on
    // success. Only 0 ends the loop early.
    for (int32_t i = 0; i < 5000 && code != 0; ++i) {
      if (member.getState() == eNetState_Searching && member.getFoundSessionCount() > 0) {
        member.joinLocalSession(member.getFoundSession(0));
      } else if (member.getState() != eNetState_Joined && member.getState() != eNetState_MemberStarted &&
                 i % 100 == 0) {
        // The first search may go out before the parent hosts, so it is repeated about every 100
        // ms until a session is found.
        member.findLocalSessions();
      }
      member.poll();
      if (member.isSessionStarted())
        code = member.getPlayerId(0) == 1 && member.getPlayerId(1) == 2 && member.getHost(0).playerId == 2 ? 0 : 20;
      pause1ms();
    }
    // _exit() skips the static destructors and exit handlers inherited from the parent, and
    // returning instead would run any remaining tests a second time in the child.
    _exit(code);
  }
  initSockets();
  CQXONetwork host(settingsFor(kAddressA, kAddressB));
  host.init();
  host.hostLocalSession();
  bool begun = false;
  for (int32_t i = 0; i < 5000 && !begun; ++i) {
    host.poll();
    if (host.getHostCount() == 2) begun = host.beginSession();
    pause1ms();
  }
  // A non-fatal check, so that a failed start still reaches waitpid() and the child is reaped.
  EXPECT_TRUE(begun);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  host.leaveSession();
  shutdownSockets();
}

}  // namespace
