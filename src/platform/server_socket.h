// What a server does with its listening socket and its accepted connections. A signal
// that interrupts a call is never reported: the call is made again.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace wk::platform {

// The peer's address as text (IPv4 dotted, also when it came mapped into IPv6; IPv6 in
// its short form); empty when the system cannot tell.
std::string PeerAddress(int sock);

// Sends each write at once instead of holding a short one back until the peer
// acknowledges the one before (which a client that delays its acknowledgements makes
// into a stall on every answer of a kept connection).
void SendWithoutDelay(int sock);

struct Watched {
  int sock = -1;
  bool ready = false;  // set: something to read, or the peer closed or failed
};

// Waits for sockets to become readable, on one thread, which another may wake.
class ReadWaiter {
 public:
  ReadWaiter();
  ~ReadWaiter();
  ReadWaiter(const ReadWaiter&) = delete;
  ReadWaiter& operator=(const ReadWaiter&) = delete;

  // Waits until one of `socks` is ready, Wake() is called (now or since the last wait)
  // or `timeout_ms` passed (-1: no bound). Returns how many sockets are ready.
  int Wait(std::vector<Watched>& socks, int timeout_ms);
  void Wake();

 private:
  int fd_ = -1;
};

// Ends the connection at once: both directions shut, the descriptor closed.
void CloseConnection(int sock);
// Shuts both directions and keeps the descriptor: a thread blocked reading or writing on
// it returns at once, and only its owner closes it.
void EndConnection(int sock);

// Before the bind: the port may be bound again while connections of a server that ended
// still linger (SO_REUSEADDR alone, so a second server on the port is still refused).
void ReuseAddress(int sock);
// After the bind: lets the listening socket hold as many waiting connection attempts as
// the system allows (Linux lets a second listen() raise the backlog).
void RaiseListenBacklog(int sock);

// Waits until `sock` has something to read (or the peer closed or failed), or until it
// takes a write, at most `timeout_ms`; false when the time ran out or the wait failed.
bool WaitToRead(int sock, int timeout_ms);
bool WaitToWrite(int sock, int timeout_ms);
// Reads at most `size` bytes: how many came, 0 when the peer closed, -1 on a failure.
std::ptrdiff_t Receive(int sock, char* out, size_t size);
// Sends what the socket takes of `size` bytes, never raising SIGPIPE at a closed peer:
// how many it took, -1 on a failure.
std::ptrdiff_t Send(int sock, const char* data, size_t size);
// Ends the sending direction alone: the peer reads the end, this side may still read.
void ShutdownSending(int sock);

// An address and port as the system reports them (IPv4 dotted, IPv6 in its short form,
// an IPv4 peer of an IPv6 socket as "::ffff:" + its dotted form).
struct Endpoint {
  std::string ip;
  int port = 0;
};
// The socket's own end and its peer's; none when the system cannot tell.
std::optional<Endpoint> LocalEndpoint(int sock);
std::optional<Endpoint> RemoteEndpoint(int sock);

}  // namespace wk::platform
