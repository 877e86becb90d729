#include "kitchen/connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace wk::kds {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// When the connection the current worker serves was accepted (set by the pool).
thread_local Clock::time_point t_accepted = Clock::now();
// Set while a request is answered when the connection must end after the answer.
thread_local bool t_close_after = false;

int MillisUntil(Clock::time_point deadline, milliseconds cap) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, milliseconds(0), cap).count());
}

bool PollFor(socket_t sock, short events, int timeout_ms) {
  pollfd p{sock, events, 0};
  for (;;) {
    int n = poll(&p, 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

// A pool like the library's that stamps each connection with the instant it was queued.
class StampedPool : public httplib::TaskQueue {
 public:
  StampedPool(size_t workers, int nice) {
    for (size_t i = 0; i < workers; ++i)
      threads_.emplace_back([this, nice] {
        LowerThisThread(nice);
        Work();
      });
  }
  void enqueue(std::function<void()> fn) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back({Clock::now(), std::move(fn)});
    }
    cv_.notify_one();
  }
  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      shutdown_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  struct Job {
    Clock::time_point queued;
    std::function<void()> fn;
  };
  void Work() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // shut down and drained
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      t_accepted = job.queued;
      job.fn();
    }
  }
  std::vector<std::thread> threads_;
  std::deque<Job> jobs_;
  bool shutdown_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
};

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
    return Buffered() || PollFor(sock_, POLLIN, MillisUntil(deadline_, between_bytes_));
  }
  bool is_writable() const override {
    return PollFor(sock_, POLLOUT, static_cast<int>(write_timeout_.count()));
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
    for (;;) {
      ssize_t n = send(sock_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  ssize_t Fill() {
    for (;;) {
      int wait = MillisUntil(deadline_, between_bytes_);
      if (wait <= 0 || !PollFor(sock_, POLLIN, wait)) return -1;  // too slow
      ssize_t n = recv(sock_, buf_, sizeof buf_, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        pos_ = 0;
        len_ = static_cast<size_t>(n);
      }
      return n;
    }
  }
  template <typename Get>
  void Address(Get get, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (get(sock_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
      if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) ip = text;
      port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto* in = reinterpret_cast<const sockaddr_in6*>(&addr);
      if (inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)) ip = text;
      port = ntohs(in->sin6_port);
    }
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
      !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Refusal{400, "Ungültige Längenangabe."};
  if (std::stoull(length) > limit) return Refusal{413, "Anfrage zu groß."};
  return std::nullopt;
}

// Ends a connection whose client may still be sending: the answer goes out first (a
// close with unread bytes would reset the connection and could drop it), then a short,
// bounded drain.
void CloseAfterAnswer(socket_t sock) {
  shutdown(sock, SHUT_WR);
  auto until = Clock::now() + milliseconds(500);
  char sink[4096];
  size_t drained = 0;
  while (drained < 256 * 1024) {
    int wait = MillisUntil(until, milliseconds(500));
    if (wait <= 0 || !PollFor(sock, POLLIN, wait)) break;
    ssize_t n = recv(sock, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
}

}  // namespace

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
  new_task_queue = [workers, nice] { return new StampedPool(workers, nice); };
}

void LowerThisThread(int nice) {
  if (nice <= 0) return;
  sched_param none{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + nice);
}

void GuardedServer::set_request_deadline(milliseconds deadline) { request_deadline_ = deadline; }

bool GuardedServer::process_and_close_socket(socket_t sock) {
  auto seconds = [](time_t s, time_t us) { return milliseconds(s * 1000 + us / 1000); };
  GuardedStream strm(sock, seconds(read_timeout_sec_, read_timeout_usec_),
                     seconds(write_timeout_sec_, write_timeout_usec_));
  const size_t budget = kRequestHeadLimit + payload_max_length_;
  // A connection that waited for a worker has used its time; a quarter of it is left
  // for a client that sent its request at once, whose bytes are already here.
  Clock::time_point deadline =
      std::max(t_accepted + request_deadline_, Clock::now() + request_deadline_ / 4);
  bool ok = false;
  bool closing = false;
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    if (left != keep_alive_max_count_) {
      // The next request's time starts with its first byte; an idle connection ends.
      if (!strm.Buffered() &&
          !PollFor(sock, POLLIN, static_cast<int>(keep_alive_timeout_sec_ * 1000)))
        break;
      deadline = Clock::now() + request_deadline_;
    }
    strm.StartRequest(deadline, budget);
    t_close_after = false;
    bool connection_closed = false;
    ok = process_request(strm, left == 1, connection_closed, nullptr);
    closing = t_close_after;
    if (!ok || connection_closed || closing) break;
  }
  if (closing) CloseAfterAnswer(sock);
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace wk::kds
