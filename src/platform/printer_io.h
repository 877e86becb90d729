// Raw printer output without a spooler: TCP sockets and files.
#pragma once
#include <sys/socket.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wk::platform {

// Makes a peer that closes the connection an error of the send, never a signal that
// ends the process. Hosts call it once at start.
void IgnoreBrokenPipes();

struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
};

// A literal "a.b.c.d:port" or "[v6]:port", else "host:port" through the system resolver
// (first address only). Failure: the cause; none: the resolver gave no address.
Result<std::optional<SocketAddress>> ResolveAddress(const std::string& text);

// An open TCP connection, closed with the object (a plain close).
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}
  TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Connects within `timeout_ms`; the cause after the time-out is "connection timed out".
Result<TcpStream> ConnectTcp(const SocketAddress& address, int timeout_ms);

// Sends every byte; a send that makes no progress for `stall_timeout_ms` fails.
Status SendAll(TcpStream& stream, std::string_view bytes, int stall_timeout_ms);

// Ends the sending side and waits up to `wait_ms` for the peer to close its side, reading
// and dropping what it sends meanwhile. Sent bytes only reached the kernel; a peer that
// resets the connection in that time (or any socket error) did not take them: the cause.
// A close, or a peer still open at the end of the wait, is success.
Status FinishSend(TcpStream& stream, int wait_ms);

// Replaces the file's whole content with `bytes` (the path may name a device). Refuses
// what CheckPathText refuses, and a FIFO or socket (kNotRegularFile) without waiting.
// Failure: the system's cause in display form.
Status WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace wk::platform
