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
  // Before listening: the workers of the pool, and the deadline of a request.
  void set_worker_count(size_t workers);
  void set_request_deadline(std::chrono::milliseconds deadline);

 private:
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds request_deadline_{4000};
};

// Request line and headers may take this many bytes together.
inline constexpr size_t kRequestHeadLimit = 16 * 1024;

}  // namespace wk::kds
