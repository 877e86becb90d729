// The display server's connections against hostile clients: how many a client may hold,
// and what it may make a worker wait for while a request of it is served, are bounded.
#pragma once
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// GuardedServer and its keeper (connection.cpp) override and read internals of the
// library that no version promises to keep: process_and_close_socket, process_request,
// svr_sock_, keep_alive_max_count_, keep_alive_timeout_sec_, payload_max_length_, the read
// and write time-outs, and how listening uses the task queue (made after the server counts
// as running, so stop() works from it; each accepted connection handed over at once, on
// the accepting thread; shutdown() called when listening ends). They were written against
// Debian 12's cpp-httplib 0.11.4.
#ifndef CPPHTTPLIB_VERSION
#error "cpp-httplib without CPPHTTPLIB_VERSION: check src/kitchen/connection.cpp against it"
#endif
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "cpp-httplib is not 0.11.4, the version src/kitchen/connection.cpp was written "
              "for: it overrides the library's internals listed in src/kitchen/connection.h; "
              "check each against this version before changing the one in this check");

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
