// A fake printer on 127.0.0.1 (port 0): it reads whole jobs (and closes, or keeps its
// side open), never reads, or resets the connection at once or after the first bytes.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wk::test {

class TcpPeer {
 public:
  enum class Mode {
    kReadJobs,
    kReadOneJob,
    kReadJobsKeepOpen,
    kNeverRead,
    kResetAtAccept,
    kResetAfterFirstBytes
  };

  explicit TcpPeer(Mode mode) : mode_(mode) {
    listen_fd_ = BoundLoopbackSocket(&port_);
    listen(listen_fd_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TcpPeer() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
    for (int fd : held_) close(fd);
  }

  int port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The bytes of every finished connection, in the order they arrived, once `count`
  // have finished (or after five seconds).
  std::vector<std::string> Jobs(size_t count) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mu_);
        if (jobs_.size() >= count) return jobs_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(mu_);
    return jobs_;
  }
  // The jobs finished so far, without waiting.
  size_t JobsNow() {
    std::lock_guard lock(mu_);
    return jobs_.size();
  }

  // A port on which nobody listens (bound once, then closed).
  static int FreePort() {
    int port = 0;
    close(BoundLoopbackSocket(&port));
    return port;
  }

 private:
  // A TCP socket bound to 127.0.0.1 on a port the system chose.
  static int BoundLoopbackSocket(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
  }

  void Serve() {
    while (!stop_) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      if (mode_ == Mode::kNeverRead) {
        held_.push_back(fd);
        continue;
      }
      if (mode_ == Mode::kReadOneJob) {
        // Later connections are refused, as by a printer switched off. Stop listening as
        // soon as the one job's connection is taken, before the sender can try again.
        shutdown(listen_fd_, SHUT_RDWR);
      }
      char buf[65536];
      if (mode_ == Mode::kResetAtAccept || mode_ == Mode::kResetAfterFirstBytes) {
        if (mode_ == Mode::kResetAfterFirstBytes) (void)read(fd, buf, sizeof buf);
        linger hard{1, 0};  // close with RST
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close(fd);
        continue;
      }
      std::string job;
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) job.append(buf, static_cast<size_t>(n));
      {  // before the close, so that a sender waiting for it finds the job here
        std::lock_guard lock(mu_);
        jobs_.push_back(std::move(job));
      }
      if (mode_ == Mode::kReadJobsKeepOpen) {
        held_.push_back(fd);
        continue;
      }
      close(fd);
      if (mode_ == Mode::kReadOneJob) return;
    }
  }

  Mode mode_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;
  std::mutex mu_;
  std::vector<std::string> jobs_;
};

}  // namespace wk::test
