/*
 * Wraps one POSIX descriptor per CSocket and reports outcomes in Winsock's terms. Operations first
 * ask usable(), then pass the system call's result through record(), which keeps the translated
 * error for getLastSocketError(). The started flag and the last error are shared by all sockets,
 * so an error must be read before the next call on any of them. Addresses cross into the system
 * calls through CNetAddress, which handles byte order.
 */
#include "sys/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool s_socketsStarted = false;
int32_t s_lastError = 0;

// EINPROGRESS joins the would-block group so that connect() can recognise a pending connection by
// the same code. Other errors keep their system number.
int32_t toWinsockError(int error) {
  if (error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS) return WSAEWOULDBLOCK;
  if (error == ENOTCONN) return WSAENOTCONN;
  return error;
}

// Records the outcome of a system call (result < 0 is a failure) and answers
// whether it succeeded.
bool record(long result) {
  // errno is meaningful only straight after a failed call, so nothing may come between the system
  // call and record().
  s_lastError = result < 0 ? toWinsockError(errno) : 0;
  return result >= 0;
}

}  // namespace

bool initSockets() {
  s_socketsStarted = true;
  s_lastError = 0;
  return true;
}

// Open sockets keep their descriptors; their operations are refused until the flag is set again,
// but close() still releases them.
void shutdownSockets() { s_socketsStarted = false; }

bool areSocketsStarted() { return s_socketsStarted; }

int32_t getLastSocketError() { return s_lastError; }

CSocket::~CSocket() { close(); }

// A refusal here makes no system call and leaves s_lastError as it was.
bool CSocket::usable() const { return s_socketsStarted && m_handle != -1; }

bool CSocket::createUdp() {
  close();
  if (!s_socketsStarted) return false;
  const int handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (!record(handle)) return false;
  m_handle = handle;
  return true;
}

bool CSocket::createTcp(bool blocking) {
  close();
  if (!s_socketsStarted) return false;
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!record(handle)) return false;
  m_handle = handle;
  return setBlocking(blocking);
}

bool CSocket::bind(uint16_t port, uint32_t address) {
  if (!usable()) return false;
  CIPAddress ip;
  ip.setHostOrder(address);
  sockaddr_in local;
  // Port 0 lets the system choose a free port, which getLocalAddress() can then read back.
  CNetAddress(ip, port).toSockaddr(reinterpret_cast<sockaddr*>(&local));
  return record(::bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)));
}

bool CSocket::getLocalAddress(CNetAddress& address) const {
  if (!usable()) return false;
  sockaddr_storage local;
  socklen_t size = sizeof(local);
  if (!record(::getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &size))) return false;
  address.setFromSockaddr(reinterpret_cast<const sockaddr*>(&local));
  return true;
}

bool CSocket::connect(const CNetAddress& address) {
  if (!usable()) return false;
  sockaddr_in peer;
  address.toSockaddr(reinterpret_cast<sockaddr*>(&peer));
  if (record(::connect(m_handle, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)))) return true;
  // For a connection still in progress this answers true while s_lastError stays WSAEWOULDBLOCK,
  // so the two cases of true can be told apart.
  return s_lastError == WSAEWOULDBLOCK;
}

bool CSocket::listen() {
  if (!usable()) return false;
  return record(::listen(m_handle, 1));
}

bool CSocket::accept(CSocket& connection, CNetAddress& peer) {
  if (!usable()) return false;
  sockaddr_storage from;
  socklen_t size = sizeof(from);
  const int handle = ::accept4(m_handle, reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC);
  if (!record(handle)) return false;
  // The caller's old connection is closed only once a new one exists, so a failed accept leaves
  // both outputs untouched.
  connection.close();
  connection.m_handle = handle;
  peer.setFromSockaddr(reinterpret_cast<const sockaddr*>(&from));
  return true;
}

int32_t CSocket::getStatus() const {
  if (!usable()) return kSocketError;
  // The zero timeout makes poll return at once; with nothing ready it answers 0, which counts as
  // success and gives status 0.
  pollfd entry = {m_handle, POLLIN | POLLOUT, 0};
  if (!record(::poll(&entry, 1, 0))) return kSocketError;
  int32_t status = 0;
  // A hang-up reads as readable (the read then answers the close), as
  // select reports it.
  if ((entry.revents & (POLLIN | POLLHUP)) != 0) status |= kSocketReadable;
  if ((entry.revents & POLLOUT) != 0) status |= kSocketWritable;
  if ((entry.revents & (POLLERR | POLLNVAL)) != 0) status |= kSocketError;
  return status;
}

int32_t CSocket::receive(void* buffer, int32_t length, CNetAddress* sender) {
  if (!usable() || buffer == nullptr || length < 0) return -1;
  ssize_t got;
  if (sender != nullptr) {
    sockaddr_storage from;
    socklen_t size = sizeof(from);
    got = ::recvfrom(m_handle, buffer, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&from), &size);
    // recvfrom may supply no address, as on a connected stream, and then from holds nothing
    // usable. The size and family tests keep setFromSockaddr from its fatal error; sender keeps
    // its old value.
    if (got >= 0 && size >= sizeof(sa_family_t) && from.ss_family == AF_INET)
      sender->setFromSockaddr(reinterpret_cast<const sockaddr*>(&from));
  } else {
    got = ::recv(m_handle, buffer, static_cast<size_t>(length), 0);
  }
  if (!record(got)) return s_lastError == WSAEWOULDBLOCK || s_lastError == WSAENOTCONN ? 0 : -1;
  // End of stream needs a code of its own because 0 already means that nothing is waiting.
  return got == 0 ? -2 : static_cast<int32_t>(got);
}

int32_t CSocket::send(const void* buffer, int32_t length, const CNetAddress* target) {
  if (!usable() || buffer == nullptr || length < 0) return -1;
  ssize_t sent;
  if (target != nullptr) {
    sockaddr_in to;
    target->toSockaddr(reinterpret_cast<sockaddr*>(&to));
    sent = ::sendto(m_handle, buffer, static_cast<size_t>(length), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                    sizeof(to));
  } else {
    sent = ::send(m_handle, buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
  }
  if (!record(sent)) return s_lastError == WSAEWOULDBLOCK || s_lastError == WSAENOTCONN ? 0 : -1;
  // A stream may take fewer bytes than asked, so callers must compare the count with length.
  return static_cast<int32_t>(sent);
}

int32_t CSocket::close() {
  if (m_handle == -1) return 1;
  // The handle is forgotten before the call, so even a refused close is never tried again on a
  // number the system may have reused. Closing a held socket also overwrites s_lastError.
  const int handle = m_handle;
  m_handle = -1;
  return record(::close(handle)) ? 1 : 0;
}

bool CSocket::setBlocking(bool blocking) {
  if (!usable()) return false;
  // The current flags are read first so that only O_NONBLOCK changes and the other status flags
  // survive.
  const int flags = ::fcntl(m_handle, F_GETFL, 0);
  if (!record(flags)) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return record(::fcntl(m_handle, F_SETFL, wanted));
}

bool CSocket::setBroadcast(bool allow) {
  if (!usable()) return false;
  const int value = allow ? 1 : 0;
  return record(::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)));
}

bool CSocket::setBufferSizes(int32_t receiveBytes, int32_t sendBytes) {
  if (!usable()) return false;
  bool ok = true;
  if (receiveBytes > 0) ok = record(::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof(int))) && ok;
  // ok stands last in the expression so that this call still runs after the first one failed;
  // s_lastError then tells only of this call.
  if (sendBytes > 0) ok = record(::setsockopt(m_handle, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof(int))) && ok;
  return ok;
}

void CSocket::take(CSocket& other) {
  // Without this test, taking from itself would close the socket and leave the wrapper empty.
  if (&other == this) return;
  close();
  m_handle = other.m_handle;
  other.m_handle = -1;
}
