// Fuzz target: datagrams into the local-network session's poll. A session
// object is put into one of four states, then the input's datagrams are sent
// to it over loopback from two peers (127.0.0.3, which a joined member takes
// for its session host, and 127.0.0.4) and the session polls them.
//
// Input: byte 0 picks the state (0 hosting, 1 searching, 2 joined to
// 127.0.0.3, 3 idle); then records of
//   u8  h       bit 0: sent from 127.0.0.4 instead of 127.0.0.3
//               bit 1: the session token is put after the first two bytes
//               (the fuzzer cannot guess a build's token)
//   u16 length  little-endian, cut to what is left
//   bytes
//
// A finding is a crash, a sanitizer report, any fatal error (nothing a
// datagram carries may be fatal) or a session state that foreign datagrams
// must not reach: an idle or searching machine that gained hosts or left its
// state, a host that stopped hosting, a joined member that went anywhere but
// the start, or counts outside the tables.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "network/network_session.h"
#include "sys/net/socket.h"

namespace {

const char* const kExpected[] = {nullptr};

constexpr uint32_t kSessionAddress = 0x7F000001u;  // 127.0.0.1
constexpr uint32_t kPeerHost = 0x7F000003u;        // 127.0.0.3
constexpr uint32_t kPeerOther = 0x7F000004u;       // 127.0.0.4
constexpr uint32_t kNobody = 0x7F000005u;          // where discovery answers go

const uint16_t kPort = static_cast<uint16_t>(30000 + getpid() % 20000);

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "session state broken: %s\n", what);
  std::abort();
}

CSocket& peer(int32_t index) {
  static CSocket peers[2];
  static bool open = false;
  if (!open) {
    initSockets();
    for (int32_t i = 0; i < 2; ++i) {
      if (!peers[i].createUdp() || !peers[i].setBlocking(false) ||
          !peers[i].bind(kPort, i == 0 ? kPeerHost : kPeerOther)) {
        std::fprintf(stderr, "cannot open the fuzz peers\n");
        std::abort();
      }
    }
    open = true;
  }
  return peers[index];
}

void drain(CSocket& socket) {
  uint8_t buffer[2048];
  while (socket.receive(buffer, sizeof(buffer), nullptr) > 0) {
  }
}

void run(const uint8_t* data, size_t size) {
  CSocket& fromHost = peer(0);
  CSocket& fromOther = peer(1);
  SNetworkSettings settings;
  settings.bindAddress = kSessionAddress;
  settings.port = kPort;
  settings.discoveryAddress = kNobody;
  CQXONetwork session(settings);
  session.init();

  const int32_t scenario = data[0] & 3;
  switch (scenario) {
    case 0:
      session.hostLocalSession();
      break;
    case 1:
      session.findLocalSessions();
      break;
    case 2: {
      session.findLocalSessions();
      SFoundSession entry;
      entry.hostAddress = kPeerHost;
      session.joinLocalSession(entry);
      break;
    }
    default:
      break;
  }
  const int32_t hostsBefore = session.getHostCount();
  const uint32_t token = session.getSessionToken();

  CIPAddress target;
  target.setHostOrder(kSessionAddress);
  const CNetAddress to(target, kPort);
  size_t at = 1;
  std::vector<uint8_t> datagram;
  while (at + 3 <= size) {
    const uint8_t header = data[at];
    size_t length = data[at + 1] | (size_t{data[at + 2]} << 8);
    at += 3;
    if (length > size - at) length = size - at;
    datagram.assign(data + at, data + at + length);
    at += length;
    if ((header & 2) != 0 && datagram.size() >= 2) {
      const uint8_t bytes[4] = {static_cast<uint8_t>(token), static_cast<uint8_t>(token >> 8),
                                static_cast<uint8_t>(token >> 16), static_cast<uint8_t>(token >> 24)};
      datagram.insert(datagram.begin() + 2, bytes, bytes + 4);
    }
    if (datagram.size() > 1400) datagram.resize(1400);
    CSocket& sender = (header & 1) != 0 ? fromOther : fromHost;
    sender.send(datagram.data(), static_cast<int32_t>(datagram.size()), &to);
    session.poll();
  }
  session.poll();
  drain(fromHost);
  drain(fromOther);

  const int32_t state = session.getState();
  if (session.getHostCount() < 0 || session.getHostCount() > kMaxNetHosts) finding("host count");
  if (session.getFoundSessionCount() < 0 || session.getFoundSessionCount() > kMaxFoundSessions) finding("found count");
  switch (scenario) {
    case 0:
      if (state != eNetState_Hosting || session.getSessionHostIndex() != 0) finding("host left hosting");
      break;
    case 1:
      if (state != eNetState_Searching || session.getHostCount() != hostsBefore) finding("searcher changed");
      for (int32_t i = 0; i < session.getFoundSessionCount(); ++i) {
        const uint32_t address = session.getFoundSession(i).hostAddress;
        if (address != kPeerHost && address != kPeerOther) finding("found entry from nowhere");
      }
      break;
    case 2:
      if ((state != eNetState_Joined && state != eNetState_MemberStarted) || session.getHostCount() != hostsBefore)
        finding("member changed");
      break;
    default:
      if (state != eNetState_Idle || session.getHostCount() != hostsBefore) finding("idle machine changed");
      break;
  }
  session.leaveSession();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 14) return 0;
  fuzz::g_expectedFatals = kExpected;
  try {
    run(data, size);
  } catch (const fuzz::SExpectedFatal&) {
  }
  return 0;
}
