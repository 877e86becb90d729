#include "kitchen/connection.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/text.h"
#include "platform/server_socket.h"
#include "platform/thread.h"

namespace wk::kds {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Set while a request is answered when the connection must end after the answer.
thread_local bool t_close_after = false;

int MillisUntil(Clock::time_point deadline, milliseconds cap) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds(0), cap).count());
}

// The socket as the library reads it: buffered, and each request's reads end at its
// deadline or past its byte budget, whichever comes first.
class GuardedStream : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, milliseconds between_bytes, milliseconds write_timeout)
      : sock_(sock), between_bytes_(between_bytes), write_timeout_(write_timeout) {}

  void StartRequest(Clock::time_point deadline, size_t budget) {
    deadline_ = deadline;
    budget_ = budget;
    delivered_ = 0;
  }
  bool Buffered() const { return pos_ < len_; }

  bool is_readable() const override {
    return Buffered() || platform::WaitToRead(sock_, MillisUntil(deadline_, between_bytes_));
  }
  bool is_writable() const override {
    return platform::WaitToWrite(sock_, static_cast<int>(write_timeout_.count()));
  }
  ssize_t read(char* ptr, size_t size) override {
    if (delivered_ >= budget_) return -1;
    size = std::min(size, budget_ - delivered_);
    if (!Buffered()) {
      ssize_t filled = Fill();
      if (filled <= 0) return filled;
    }
    size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    delivered_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return platform::Send(sock_, ptr, size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Take(platform::RemoteEndpoint(sock_), ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Take(platform::LocalEndpoint(sock_), ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t Fill() {
    // A time already past still looks once: a lowered thread may run late, and bytes that
    // came in time are read, not refused as too slow.
    if (!platform::WaitToRead(sock_, MillisUntil(deadline_, between_bytes_))) return -1;
    ssize_t n = platform::Receive(sock_, buf_, sizeof buf_);
    if (n > 0) {
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    return n;
  }
  // Left as they are when the system cannot tell.
  static void Take(const std::optional<platform::Endpoint>& end, std::string& ip, int& port) {
    if (!end) return;
    ip = end->ip;
    port = end->port;
  }

  socket_t sock_;
  milliseconds between_bytes_;
  milliseconds write_timeout_;
  Clock::time_point deadline_ = Clock::now();
  size_t budget_ = 0;
  size_t delivered_ = 0;
  char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
};

struct Refusal {
  int status;
  const char* text;
};

// A body the server will not read: one without a length (chunked), one above the limit,
// or a length that is no number.
std::optional<Refusal> BodyRefusal(const httplib::Request& req, size_t limit) {
  if (req.has_header("Transfer-Encoding")) return Refusal{411, "Anfrage ohne Längenangabe."};
  if (!req.has_header("Content-Length")) return std::nullopt;
  std::string length = req.get_header_value("Content-Length");
  // Two lengths that differ leave the body's end open to whoever reads it: a request
  // smuggled behind it for one reader is body for another.
  for (size_t i = 1; i < req.get_header_value_count("Content-Length"); ++i)
    if (req.get_header_value("Content-Length", i) != length)
      return Refusal{400, "Ungültige Längenangabe."};
  if (length.empty() || length.size() > 18 ||
      !std::all_of(length.begin(), length.end(), [](char c) { return IsAsciiDigit(c); }))
    return Refusal{400, "Ungültige Längenangabe."};
  if (std::stoull(length) > limit) return Refusal{413, "Anfrage zu groß."};
  return std::nullopt;
}

// Ends a connection whose client may still be sending: the answer goes out first (a
// close with unread bytes would reset the connection and could drop it), then a short,
// bounded drain.
void CloseAfterAnswer(socket_t sock) {
  platform::ShutdownSending(sock);
  auto until = Clock::now() + milliseconds(500);
  char sink[4096];
  size_t drained = 0;
  while (drained < 256 * 1024) {
    int wait = MillisUntil(until, milliseconds(500));
    if (wait <= 0 || !platform::WaitToRead(sock, wait)) break;
    ssize_t n = platform::Receive(sock, sink, sizeof sink);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
}

}  // namespace

struct GuardedServer::Connection {
  socket_t sock = INVALID_SOCKET;
  std::string peer;
  Clock::time_point accepted;
  Clock::time_point idle_until;  // while it waits: closed when nothing came by then
  size_t requests_left = 0;
  bool first = true;
};

namespace {
// Set on the accepting thread while it hands a new connection to the keeper.
thread_local ConnectionKeeper* t_accepting = nullptr;
}  // namespace

// The library's task queue, which gets each accepted connection. It counts them and
// closes those beyond the bounds at once; the others wait on one thread until they have
// something to read, and only then go to a worker. The bundled library gives the queue
// only a call, so the call is made at once, on the accepting thread, and brings the
// connection here through process_and_close_socket.
class ConnectionKeeper : public httplib::TaskQueue {
 public:
  ConnectionKeeper(GuardedServer& server, size_t workers, int nice) : server_(server) {
    auto waiter = platform::StartThread("wk-kds-idle", nice, [this] { WaitForRequests(); });
    if (!waiter) {
      Failed(waiter.error());
      return;
    }
    waiter_thread_ = std::move(*waiter);
    for (size_t i = 0; i < workers; ++i) {
      auto worker = platform::StartThread("wk-kds-worker", nice, [this] { Work(); });
      if (!worker) {
        Failed(worker.error());
        return;
      }
      workers_.push_back(std::move(*worker));
    }
  }
  void enqueue(std::function<void()> fn) override {
    t_accepting = this;
    fn();
    t_accepting = nullptr;
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
      // A worker may be reading a request its client never finishes or writing an answer
      // nobody reads: ended now, so the stop does not wait for the client's time to run
      // out (and the server, with its database connections, is gone when the stop
      // returns). Closed only by their Release, so no descriptor is taken for another.
      for (socket_t sock : open_socks_) platform::EndConnection(sock);
    }
    waiter_.Wake();
    cv_.notify_all();
    if (waiter_thread_.joinable()) waiter_thread_.join();
    for (auto& t : workers_) t.join();
  }

  void Admit(socket_t sock) {
    const Clock::time_point now = Clock::now();
    GuardedServer::Connection c;
    c.sock = sock;
    c.peer = platform::PeerAddress(sock);
    c.accepted = now;
    // A first request whose first byte does not come within the time allowed between
    // bytes ends the connection, as a pause within a request does.
    c.idle_until = now + std::min(server_.request_deadline_, server_.ReadTimeout());
    c.requests_left = server_.keep_alive_max_count_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      size_t& from_peer = per_peer_[c.peer];
      if (open_ >= kMaxConnections || from_peer >= kMaxConnectionsPerPeer) {
        if (from_peer == 0) per_peer_.erase(c.peer);
        platform::CloseConnection(sock);
        return;
      }
      ++open_;
      ++from_peer;
      open_socks_.insert(sock);
    }
    platform::SendWithoutDelay(sock);
    Park(std::move(c));
  }

 private:
  using Connection = GuardedServer::Connection;

  // Without its threads the keeper serves nothing: the server stops before it accepts,
  // and its Run reports why.
  void Failed(const std::string& cause) {
    server_.start_failure_ = cause;
    server_.stop();
  }

  // Counted out before the close, so a client that sees the end may connect again.
  void Release(Connection& c) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --open_;
      if (--per_peer_[c.peer] == 0) per_peer_.erase(c.peer);
      open_socks_.erase(c.sock);
    }
    platform::CloseConnection(c.sock);
  }
  void Park(Connection c) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!shutdown_) {
        arriving_.push_back(std::move(c));
        c.sock = INVALID_SOCKET;
      }
    }
    if (c.sock != INVALID_SOCKET) {
      Release(c);
      return;
    }
    waiter_.Wake();
  }

  void Work() {
    for (;;) {
      Connection c;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return shutdown_ || !ready_.empty(); });
        if (ready_.empty()) return;  // shut down and drained
        c = std::move(ready_.front());
        ready_.pop_front();
      }
      if (!server_.ServeRequests(c)) {
        Release(c);
        continue;
      }
      c.idle_until = Clock::now() + std::chrono::seconds(server_.keep_alive_timeout_sec_);
      Park(std::move(c));
    }
  }

  // The connections that wait for a request: those with something to read go to the
  // workers, those idle past their time are closed.
  void WaitForRequests() {
    std::vector<Connection> waiting;
    std::vector<platform::Watched> watched;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& c : arriving_) waiting.push_back(std::move(c));
        arriving_.clear();
        if (shutdown_) break;
      }
      const Clock::time_point now = Clock::now();
      Clock::time_point next = now + std::chrono::seconds(1);
      for (const auto& c : waiting) next = std::min(next, c.idle_until);
      watched.clear();
      for (const auto& c : waiting) watched.push_back({c.sock, false});
      // Rounded up: a wait that ends just before the time would turn round for nothing.
      // A time already past still looks once: this thread may have run late, and a
      // request that came in time is served, not dropped with the idle ones.
      auto wait = std::max(std::chrono::ceil<milliseconds>(next - now), milliseconds(0));
      waiter_.Wait(watched, static_cast<int>(wait.count()));
      const Clock::time_point after = Clock::now();
      std::vector<Connection> still;
      std::vector<Connection> idle;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < waiting.size(); ++i) {
          if (watched[i].ready)
            ready_.push_back(std::move(waiting[i]));
          else if (waiting[i].idle_until <= after)
            idle.push_back(std::move(waiting[i]));
          else
            still.push_back(std::move(waiting[i]));
        }
      }
      cv_.notify_all();
      for (auto& c : idle) Release(c);
      waiting = std::move(still);
    }
    for (auto& c : waiting) Release(c);
  }

  GuardedServer& server_;
  std::vector<std::thread> workers_;
  std::thread waiter_thread_;
  platform::ReadWaiter waiter_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool shutdown_ = false;
  std::deque<Connection> ready_;      // to be served by the next free worker
  std::vector<Connection> arriving_;  // for the waiting thread
  size_t open_ = 0;
  std::unordered_map<std::string, size_t> per_peer_;
  std::unordered_set<socket_t> open_socks_;  // admitted and not yet released
};

GuardedServer::GuardedServer() {
  set_worker_count(8);
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    auto refusal = BodyRefusal(req, payload_max_length_);
    if (!refusal) return HandlerResponse::Unhandled;
    res.status = refusal->status;
    res.set_content(refusal->text, "text/plain; charset=utf-8");
    res.set_header("Connection", "close");
    t_close_after = true;
    return HandlerResponse::Handled;
  });
}

void GuardedServer::set_worker_count(size_t workers, int nice) {
  new_task_queue = [this, workers, nice] { return new ConnectionKeeper(*this, workers, nice); };
}

void GuardedServer::set_request_deadline(milliseconds deadline) { request_deadline_ = deadline; }

bool GuardedServer::process_and_close_socket(socket_t sock) {
  if (t_accepting == nullptr) {  // only the keeper's queue hands connections over
    platform::CloseConnection(sock);
    return false;
  }
  t_accepting->Admit(sock);
  return true;
}

milliseconds GuardedServer::ReadTimeout() const {
  return milliseconds(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
}

bool GuardedServer::ServeRequests(Connection& c) {
  auto ms = [](time_t s, time_t us) { return milliseconds(s * 1000 + us / 1000); };
  GuardedStream strm(c.sock, ReadTimeout(), ms(write_timeout_sec_, write_timeout_usec_));
  const size_t budget = kRequestHeadLimit + payload_max_length_;
  // A connection that waited for a worker has used its time; a quarter of it is left
  // for a client that sent its request at once, whose bytes are already here. A later
  // request's time starts with its first byte.
  Clock::time_point deadline =
      c.first ? std::max(c.accepted + request_deadline_, Clock::now() + request_deadline_ / 4)
              : Clock::now() + request_deadline_;
  c.first = false;
  bool closing = false;
  while (c.requests_left > 0 && svr_sock_ != INVALID_SOCKET) {
    strm.StartRequest(deadline, budget);
    t_close_after = false;
    bool connection_closed = false;
    bool ok = process_request(strm, c.requests_left == 1, connection_closed, nullptr);
    --c.requests_left;
    closing = t_close_after;
    if (!ok || connection_closed || closing) break;
    // Nothing more here yet: the connection waits for its next request apart.
    if (!strm.Buffered()) return c.requests_left > 0 && svr_sock_ != INVALID_SOCKET;
    deadline = Clock::now() + request_deadline_;
  }
  if (closing) CloseAfterAnswer(c.sock);
  return false;
}

}  // namespace wk::kds
