// The display server's connections against hostile clients: how many a client may hold,
// and what it may make a worker wait for while a request of it is served, are bounded.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace wk::kds {

// Connections the server keeps open at once, in all and from one peer address; the
// rest are closed as they are accepted. The display must never take the descriptors the
// till needs, and one device must not take every worker.
inline constexpr size_t kMaxConnections = 256;
inline constexpr size_t kMaxConnectionsPerPeer = 16;

class ConnectionKeeper;

// An HTTP server whose requests must arrive whole within a total deadline (head and
// body, not only between bytes; for a connection's first request counted from its
// accept, so a connection that waited for a worker has used most of its time), whose requests
// may send at most a bounded head plus the payload limit, and which refuses a body above
// the payload limit or one without a length before reading a byte of it. A connection
// holds a worker only while a request of it is read or answered: one that waits for its
// first or next request waits apart, on one thread for all of them.
class GuardedServer : public httplib::Server {
 public:
  GuardedServer();
  // Before listening: the workers of the pool (run with `nice` added to their niceness,
  // see platform::LowerThisThread), and the deadline of a request.
  void set_worker_count(size_t workers, int nice = 0);
  void set_request_deadline(std::chrono::milliseconds deadline);
  // Why the last listen served nothing: its threads could not be started.
  const std::optional<std::string>& start_failure() const { return start_failure_; }

 private:
  friend class ConnectionKeeper;
  struct Connection;

  bool process_and_close_socket(socket_t sock) override;
  // Serves the requests that came on `c`; true when it is to wait for its next one.
  bool ServeRequests(Connection& c);
  std::chrono::milliseconds ReadTimeout() const;

  std::chrono::milliseconds request_deadline_{4000};
  std::optional<std::string> start_failure_;
};

// Request line and headers may take this many bytes together; a single line is cut off
// by the library at 8 KB.
inline constexpr size_t kRequestHeadLimit = 16 * 1024;

}  // namespace wk::kds
