// What a server does with its accepted connections beyond reading and writing them.
#pragma once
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

}  // namespace wk::platform
