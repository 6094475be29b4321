#pragma once

// Stand-in for Winsock 2: start-up of the socket library and a wrapper of
// one socket with the operations the session layer needs (UDP with
// broadcast and non-blocking I/O) and the TCP ones it does not use.
//
// Over POSIX sockets: start-up only sets the sockets-started flag; blocking
// mode goes through fcntl; "nothing waiting" and "not connected" answer as
// Winsock's WSAEWOULDBLOCK and WSAENOTCONN (an in-progress connect counts as
// WSAEWOULDBLOCK, as Winsock reports it); sends never raise SIGPIPE.
//
// Every CSocket operation does nothing and fails while the flag is clear or
// the wrapper holds no socket, unless its comment says otherwise.
//
// Threads: main thread only.

#include <cstdint>

#include "sys/net/net_address.h"

/// Winsock's codes for the two conditions callers tell apart.
constexpr int32_t WSAEWOULDBLOCK = 10035;
constexpr int32_t WSAENOTCONN = 10057;

/// Sets the sockets-started flag; true.
bool initSockets();
/// Clears the flag.
void shutdownSockets();
bool areSocketsStarted();
/// The last socket error as Winsock numbers it: WSAEWOULDBLOCK,
/// WSAENOTCONN, otherwise the system's error number; 0 after a success.
int32_t getLastSocketError();

/// getStatus bits.
constexpr int32_t kSocketReadable = 1;
constexpr int32_t kSocketWritable = 2;
constexpr int32_t kSocketError = 4;

class CSocket {
 public:
  CSocket() = default;
  /// Closes the socket held.
  ~CSocket();
  // One socket has one owner: copies are refused; take() moves a socket.
  CSocket(const CSocket&) = delete;
  CSocket& operator=(const CSocket&) = delete;

  /// Closes any socket held (even with the flag clear), then opens an
  /// AF_INET datagram socket; true when one was made.
  bool createUdp();
  /// Closes any socket held, opens an AF_INET stream socket in the given
  /// blocking mode; true when one was made.
  bool createTcp(bool blocking);
  /// Binds to the port on address (host order; 0, the default, is every
  /// local address).
  bool bind(uint16_t port, uint32_t address = 0);
  /// The socket's own address and port; false when the system call fails.
  bool getLocalAddress(CNetAddress& address) const;
  /// True on success or while the connection is in progress.
  bool connect(const CNetAddress& address);
  /// Backlog 1.
  bool listen();
  /// True with the new connection in connection and its peer in peer.
  bool accept(CSocket& connection, CNetAddress& peer);
  /// Readiness now: kSocketReadable, kSocketWritable, kSocketError bits;
  /// kSocketError alone when the socket cannot be used.
  int32_t getStatus() const;
  /// With sender, recvfrom and the sender's address; without, recv. The
  /// byte count; -2 when the peer closed (0 bytes read); 0 when nothing is
  /// waiting or the socket is not connected; -1 on any other error.
  int32_t receive(void* buffer, int32_t length, CNetAddress* sender);
  /// With target, sendto; without, send on the connection. The bytes sent;
  /// 0 when the send would block or the socket is not connected; -1 on any
  /// other error.
  int32_t send(const void* buffer, int32_t length, const CNetAddress* target);
  /// 1 when closed or when nothing was held (the flag is not needed); 0
  /// when the system refused. The handle is -1 afterwards either way.
  int32_t close();
  /// Blocking or non-blocking I/O.
  bool setBlocking(bool blocking);
  bool setBroadcast(bool allow);
  /// SO_RCVBUF and SO_SNDBUF, each only when positive; true when both
  /// succeed.
  bool setBufferSizes(int32_t receiveBytes, int32_t sendBytes);
  /// Closes this wrapper's socket and takes other's; other holds none after.
  void take(CSocket& other);

  bool isOpen() const { return m_handle != -1; }
  int32_t getHandle() const { return m_handle; }

 private:
  bool usable() const;

  int32_t m_handle = -1;
};
