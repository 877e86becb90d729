/*
 * Carries raw bytes to a printer, over TCP or into a file or device. For TCP the order is
 * ResolveAddress, ConnectTcp, SendAll, FinishSend, with one TcpStream owning the descriptor
 * throughout. ConnectTcp waits on a non-blocking socket and hands it over blocking, which the send
 * time-out in SendAll depends on. FinishSend shuts the sending side, so nothing can be sent after
 * it. WriteWholeFile stands apart and manages its own descriptor.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>

#include "base/os_error.h"
#include "platform/files.h"
#include "platform/printer_io.h"

namespace wk::platform {
namespace {

// Reads errno, so call it before anything that may overwrite it, such as close().
std::string LastOsError() { return OsErrorText(errno); }

// A decimal port from 0 to 65535.
std::optional<uint16_t> ParsePort(std::string_view text) {
  unsigned port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that is no digit, so "9100x" is caught by the end
  // check; "70000" parses and fails the range check.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port > 65535) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(port);
}

// "a.b.c.d:port" or "[v6]:port" with a decimal port; anything else is no literal.
std::optional<SocketAddress> ParseLiteral(const std::string& text) {
  // The last colon separates the port, so in "[::1]:9100" the colons of the address stay with the
  // host.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  auto port = ParsePort(std::string_view(text).substr(colon + 1));
  if (!port) return std::nullopt;
  std::string host = text.substr(0, colon);
  SocketAddress out;
  // An IPv6 address without brackets falls through to the IPv4 parser and is refused there.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.storage);
    if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) != 1)
      return std::nullopt;
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(*port);
    out.length = sizeof(sockaddr_in6);
    return out;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.storage);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) != 1) return std::nullopt;
  v4->sin_family = AF_INET;
  v4->sin_port = htons(*port);
  out.length = sizeof(sockaddr_in);
  return out;
}

}  // namespace

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

Result<std::optional<SocketAddress>> ResolveAddress(const std::string& text) {
  // A literal never reaches the resolver, so it works without name service.
  if (auto literal = ParseLiteral(text)) return std::optional<SocketAddress>(*literal);
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return Fail("invalid socket address");
  std::string host = text.substr(0, colon);
  auto port = ParsePort(std::string_view(text).substr(colon + 1));
  if (!port) return Fail("invalid port value");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // No service is passed, so the addresses come back without the port; it is filled in below.
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means the real cause is in errno; the other codes have texts of their own.
    if (rc == EAI_SYSTEM) return Fail(LastOsError());
    return Fail(gai_strerror(rc));
  }
  // Frees the resolver's list on every return below; the address is copied out before that.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, freeaddrinfo);
  if (!found || found->ai_addrlen > sizeof(sockaddr_storage)) return std::optional<SocketAddress>();
  SocketAddress out;
  std::memcpy(&out.storage, found->ai_addr, found->ai_addrlen);
  out.length = found->ai_addrlen;
  uint16_t net_port = htons(*port);
  if (out.storage.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&out.storage)->sin_port = net_port;
  } else if (out.storage.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&out.storage)->sin6_port = net_port;
  }
  return std::optional<SocketAddress>(out);
}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  // Without this test a self-move would close the descriptor and then forget it.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

TcpStream::~TcpStream() {
  // A moved-from stream holds -1 and closes nothing.
  if (fd_ >= 0) close(fd_);
}

Result<TcpStream> ConnectTcp(const SocketAddress& address, int timeout_ms) {
  TcpStream stream(
      socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (stream.fd() < 0) return Fail(LastOsError());
  if (connect(stream.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
      0) {
    // On a non-blocking socket EINPROGRESS means the attempt is under way; poll then waits for its
    // outcome.
    if (errno != EINPROGRESS) return Fail(LastOsError());
    pollfd p{stream.fd(), POLLOUT, 0};
    int ready;
    do {
      ready = poll(&p, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return Fail(LastOsError());
    if (ready == 0) return Fail("connection timed out");
    // A failed attempt also ends the poll, so only SO_ERROR tells whether the connection stands.
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(stream.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(LastOsError());
    if (err != 0) return Fail(OsErrorText(err));
  }
  // Blocking again: otherwise a full send buffer would fail a send at once instead of waiting for
  // the stall time-out.
  int flags = fcntl(stream.fd(), F_GETFL);
  if (flags < 0 || fcntl(stream.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0)
    return Fail(LastOsError());
  return stream;
}

Status SendAll(TcpStream& stream, std::string_view bytes, int stall_timeout_ms) {
  // A printer that stops reading would otherwise hold the command thread for ever.
  timeval tv{stall_timeout_ms / 1000, (stall_timeout_ms % 1000) * 1000};
  // The limit holds for each send call, not for the whole transfer, so a slow printer that keeps
  // reading is not cut off. 1500 ms becomes 1 s and 500000 µs.
  if (setsockopt(stream.fd(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
    return Fail(LastOsError());
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error here, even if IgnoreBrokenPipes was not
    // called.
    ssize_t n = send(stream.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(LastOsError());
    }
    if (n == 0) return Fail("failed to write whole buffer");
    // The kernel may take only part of the bytes; the next round goes on behind them.
    sent += static_cast<size_t>(n);
  }
  return Ok();
}

Status FinishSend(TcpStream& stream, int wait_ms) {
  // Tells the peer that no more data follows, while its replies and errors can still be received.
  if (shutdown(stream.fd(), SHUT_WR) != 0) return Fail(LastOsError());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  char sink[4096];
  for (;;) {
    // Measured anew each round against one deadline, so a peer that keeps sending cannot prolong
    // the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return Ok();
    pollfd p{stream.fd(), POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Fail(LastOsError());
    }
    if (ready == 0) return Ok();
    // MSG_DONTWAIT keeps recv from blocking past the deadline should poll's report prove empty.
    // Zero bytes mean the peer closed its side.
    ssize_t n = recv(stream.fd(), sink, sizeof sink, MSG_DONTWAIT);
    if (n == 0) return Ok();
    // The three exempt errors are passing ones and lead to another round; a reset such as
    // ECONNRESET is the failure looked for here.
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
      return Fail(LastOsError());
  }
}

Status WriteWholeFile(const std::string& path, std::string_view bytes) {
  if (Status s = CheckPathText(path); !s) return s;
  // Opened without blocking, so a FIFO cannot hold the print for ever (without a reader
  // the open fails at once); its type is checked on what was opened.
  int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    int err = errno;
    struct stat named {};
    // ENXIO can also come from a device with nothing behind it, so the file's type decides which
    // cause is reported.
    if (err == ENXIO && stat(path.c_str(), &named) == 0 &&
        (S_ISFIFO(named.st_mode) || S_ISSOCK(named.st_mode)))
      return Fail(kNotRegularFile);
    return Fail(OsErrorText(err));
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    // The text is made before close(), which may change errno.
    std::string cause = LastOsError();
    close(fd);
    return Fail(cause);
  }
  // A FIFO that has a reader opens without error, so it is caught only here.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    return Fail(kNotRegularFile);
  }
  // A device (a printer's character device) is written as before, each write whole.
  int flags = fcntl(fd, F_GETFL);
  // With O_NONBLOCK left on, a busy device could answer EAGAIN, which the loop below takes for a
  // failure.
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    std::string cause = LastOsError();
    close(fd);
    return Fail(cause);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string cause = n < 0 ? LastOsError() : "failed to write whole buffer";
      close(fd);
      return Fail(cause);
    }
    done += static_cast<size_t>(n);
  }
  // close() can report a write error that came late, so its result counts too.
  if (close(fd) != 0) return Fail(LastOsError());
  return Ok();
}

}  // namespace wk::platform
