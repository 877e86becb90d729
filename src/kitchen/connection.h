// The display server's connections against hostile clients: a worker belongs to one
// connection while it lives, so what a client may make it wait for and hold is bounded.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace wk::kds {

// An HTTP server whose requests must arrive whole within a total deadline (head and
// body, not only between bytes; for a connection's first request counted from its
// accept, so a connection that waited for a worker has used most of its time), whose requests
// may send at most a bounded head plus the payload limit, and which refuses a body above
// the payload limit or one without a length before reading a byte of it.
class GuardedServer : public httplib::Server {
 public:
  GuardedServer();
  // Before listening: the workers of the pool (run with `nice` added to their niceness,
  // see LowerThisThread), and the deadline of a request.
  void set_worker_count(size_t workers, int nice = 0);
  void set_request_deadline(std::chrono::milliseconds deadline);

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds request_deadline_{4000};
};

// Puts the calling thread behind the register's own work: batch scheduling (it does not
// preempt a waking booking) and `nice` added to its niceness. Needs no privilege and cannot
// be undone by the thread, so only for threads that do display work alone.
void LowerThisThread(int nice);

// Request line and headers may take this many bytes together; a single line is cut off
// by the library at 8 KB.
inline constexpr size_t kRequestHeadLimit = 16 * 1024;

}  // namespace wk::kds
