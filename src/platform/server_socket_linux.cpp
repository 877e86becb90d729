/*
 * Wraps the Linux socket calls of a server as thin functions over descriptors that the caller
 * passes in. Address questions go through EndpointOf and waits on a single socket through PollFor.
 * ReadWaiter polls many sockets together with an eventfd of its own, so that Wake() on another
 * thread shows up as one more readable descriptor.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/server_socket.h"

namespace wk::platform {

namespace {

// `get` is getsockname or getpeername. With `unmap`, an IPv4 address that came mapped into
// IPv6 is given in its dotted form.
template <typename Get>
std::optional<Endpoint> EndpointOf(int sock, Get get, bool unmap) {
  // Large enough for either family; `ss_family` tells afterwards which one was written.
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (get(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return std::nullopt;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::nullopt;
    // Ports arrive in network byte order: 80 is the bytes 00 50, which a little-endian machine
    // would read as 20480.
    return Endpoint{text, ntohs(in->sin_port)};
  }
  if (addr.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&addr);
    // In a mapped address the last four of the 16 bytes, from index 12, are the IPv4 address.
    const bool v4 = unmap && IN6_IS_ADDR_V4MAPPED(&in->sin6_addr);
    if (!(v4 ? inet_ntop(AF_INET, &in->sin6_addr.s6_addr[12], text, sizeof text)
             : inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)))
      return std::nullopt;
    return Endpoint{text, ntohs(in->sin6_port)};
  }
  return std::nullopt;
}

}  // namespace

std::string PeerAddress(int sock) {
  auto end = EndpointOf(sock, getpeername, true);
  return end ? end->ip : "";
}

void SendWithoutDelay(int sock) {
  int yes = 1;
  (void)setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

// Non-blocking, so that neither a wake on a full counter nor the read in Wait can hang.
ReadWaiter::ReadWaiter() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ReadWaiter::~ReadWaiter() {
  if (fd_ >= 0) close(fd_);
}

// The count stays in the eventfd until a Wait reads it, so a wake that comes first ends the next
// wait at once.
void ReadWaiter::Wake() {
  uint64_t one = 1;
  // A full counter is still raised; nothing else can fail on a valid eventfd.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

int ReadWaiter::Wait(std::vector<Watched>& socks, int timeout_ms) {
  std::vector<pollfd> fds;
  fds.reserve(socks.size() + 1);
  // The eventfd takes slot 0, which puts socket `i` at `fds[i + 1]`.
  fds.push_back({fd_, POLLIN, 0});
  for (const Watched& w : socks) fds.push_back({w.sock, POLLIN, 0});
  int n;
  do {
    n = poll(fds.data(), fds.size(), timeout_ms);
  } while (n < 0 && errno == EINTR);
  int ready = 0;
  for (size_t i = 0; i < socks.size(); ++i) {
    // Any bit counts, because poll reports POLLHUP and POLLERR unasked. On a timeout or failure
    // `n` is not positive, and every flag left from an earlier wait is cleared.
    socks[i].ready = n > 0 && fds[i + 1].revents != 0;
    ready += socks[i].ready ? 1 : 0;
  }
  // One read sets the counter back to zero: three wakes before it end one wait, not three. The
  // wake is not in the returned count, so 0 can mean a wake or a timeout.
  if (n > 0 && fds[0].revents != 0) {
    uint64_t count;
    (void)read(fd_, &count, sizeof count);
  }
  return ready;
}

void CloseConnection(int sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

// While the descriptor stays open, the system cannot give its number to a new connection under a
// thread still using it.
void EndConnection(int sock) { shutdown(sock, SHUT_RDWR); }

void ReuseAddress(int sock) {
  int yes = 1;
  (void)setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void RaiseListenBacklog(int sock) { (void)listen(sock, SOMAXCONN); }

namespace {

// An error or hangup also makes `n` positive, so true means that the socket has something to
// report, not that the next call succeeds.
bool PollFor(int sock, short events, int timeout_ms) {
  pollfd p{sock, events, 0};
  for (;;) {
    int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

}  // namespace

bool WaitToRead(int sock, int timeout_ms) { return PollFor(sock, POLLIN, timeout_ms); }

bool WaitToWrite(int sock, int timeout_ms) { return PollFor(sock, POLLOUT, timeout_ms); }

std::ptrdiff_t Receive(int sock, char* out, size_t size) {
  for (;;) {
    ssize_t n = recv(sock, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::ptrdiff_t Send(int sock, const char* data, size_t size) {
  for (;;) {
    ssize_t n = send(sock, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void ShutdownSending(int sock) { shutdown(sock, SHUT_WR); }

std::optional<Endpoint> LocalEndpoint(int sock) { return EndpointOf(sock, getsockname, false); }

std::optional<Endpoint> RemoteEndpoint(int sock) { return EndpointOf(sock, getpeername, false); }

}  // namespace wk::platform
