// A plain HTTP/1.1 client over loopback for the kitchen display benchmarks.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace wk::bench {

// `from`: the loopback address the connection leaves from (a device of its own), 0 for any.
inline int ConnectLoopback(int port, int timeout_s = 30, uint32_t from = 0) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (from != 0) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(from);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{timeout_s, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

inline bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Everything until the server closes (or the time-out).
inline std::string ReadAll(int fd) {
  std::string out;
  char buf[8192];
  for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
}

// A connection kept open between requests, as a browser keeps it: a request on it that
// finds it closed by the server (its keep-alive wait over) goes once more on a new one.
class KeptConnection {
 public:
  KeptConnection(int port, uint32_t from) : port_(port), from_(from) {}
  ~KeptConnection() { Drop(); }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The whole answer (head and body); empty when none came.
  std::string Exchange(const std::string& request) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const bool reused = fd_ >= 0;
      if (fd_ < 0) fd_ = ConnectLoopback(port_, 60, from_);
      if (fd_ < 0) return "";
      std::string answer;
      if (SendAll(fd_, request) && ReadAnswer(answer)) {
        if (answer.find("\r\nConnection: close\r\n") != std::string::npos) Drop();
        return answer;
      }
      Drop();
      if (!reused || !answer.empty()) return answer;
    }
    return "";
  }

 private:
  void Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  bool Fill() {
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    buffer_.append(buf, static_cast<size_t>(n));
    return true;
  }
  bool ReadAnswer(std::string& answer) {
    buffer_.clear();
    size_t head_end;
    while ((head_end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return false;
    size_t length = 0;
    size_t at = buffer_.find("\r\nContent-Length: ");
    if (at != std::string::npos && at < head_end)
      length = std::strtoull(buffer_.c_str() + at + 18, nullptr, 10);
    while (buffer_.size() < head_end + 4 + length)
      if (!Fill()) return false;
    answer = buffer_.substr(0, head_end + 4 + length);
    return true;
  }

  int port_;
  uint32_t from_;
  int fd_ = -1;
  std::string buffer_;
};

inline std::string GetRequest(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

// The status code of a whole answer, 0 when there is none.
inline int StatusOf(const std::string& answer) {
  if (answer.size() < 12 || answer.compare(0, 5, "HTTP/") != 0) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

inline std::string BodyOf(const std::string& answer) {
  size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

}  // namespace wk::bench
