// Tries a local-network session by hand: run one copy as the host and one
// as a member, on one machine over loopback or on two machines.
//
//   lan_session host [bind address] [discovery address] [port]
//   lan_session join [bind address] [discovery address] [port]
//
// The host waits for a member to join and then begins the session; the
// member searches until it finds a host, joins and waits for the start.
// Each side prints what it sees and exits with 0 once the session has begun
// (1 after 30 seconds without). Defaults: every local address, broadcast
// 255.255.255.255, port 12345. On one machine:
//
//   lan_session host 127.0.0.1 127.0.0.2 &
//   lan_session join 127.0.0.2 127.0.0.1

#include <time.h>

#include <cstdio>
#include <cstring>

#include "network/network_session.h"
#include "sys/net/socket.h"

namespace {

uint32_t parseAddress(const char* text, uint32_t fallback) {
  if (text == nullptr) return fallback;
  CIPAddress address(text);
  return address.getHostOrder();
}

void wait10ms() {
  struct timespec pause = {0, 10000000};
  nanosleep(&pause, nullptr);
}

String addressText(uint32_t address) {
  CIPAddress ip;
  ip.setHostOrder(address);
  return ip.toString();
}

int runHost(CQXONetwork& session) {
  session.hostLocalSession();
  std::printf("hosting, waiting for a member\n");
  for (int32_t i = 0; i < 3000; ++i) {
    session.poll();
    if (session.getHostCount() >= 2) {
      std::printf("member %s joined with player id %u\n", addressText(session.getHostAddress(1)).c_str(),
                  session.getHost(1).playerId);
      if (!session.beginSession()) return 1;
      std::printf("session begun: player ids %u %u\n", session.getPlayerId(0), session.getPlayerId(1));
      return 0;
    }
    wait10ms();
  }
  std::printf("no member joined\n");
  return 1;
}

int runMember(CQXONetwork& session) {
  for (int32_t i = 0; i < 3000; ++i) {
    if (session.getState() == eNetState_Searching && session.getFoundSessionCount() > 0) {
      std::printf("found a session at %s, joining\n", addressText(session.getFoundSession(0).hostAddress).c_str());
      session.joinLocalSession(session.getFoundSession(0));
    } else if (session.getState() != eNetState_Joined && i % 50 == 0) {
      std::printf("searching\n");
      session.findLocalSessions();
    }
    session.poll();
    if (session.isSessionStarted()) {
      std::printf("session begun: my player id %u, player ids %u %u\n", session.getHost(0).playerId,
                  session.getPlayerId(0), session.getPlayerId(1));
      return 0;
    }
    wait10ms();
  }
  std::printf("no session began\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "host") != 0 && std::strcmp(argv[1], "join") != 0)) {
    std::fprintf(stderr, "usage: %s host|join [bind address] [discovery address] [port]\n", argv[0]);
    return 2;
  }
  SNetworkSettings settings;
  settings.bindAddress = parseAddress(argc > 2 ? argv[2] : nullptr, 0);
  settings.discoveryAddress = parseAddress(argc > 3 ? argv[3] : nullptr, kBroadcastAddress);
  if (argc > 4) {
    CNetAddress withPort;
    if (!withPort.parse((String("0.0.0.0:") + argv[4]).c_str())) {
      std::fprintf(stderr, "bad port %s\n", argv[4]);
      return 2;
    }
    settings.port = withPort.getPort();
  }
  initSockets();
  CQXONetwork session(settings);
  session.init();
  const int result = std::strcmp(argv[1], "host") == 0 ? runHost(session) : runMember(session);
  session.leaveSession();
  shutdownSockets();
  return result;
}
