// Plain HTTP on loopback, for the tests that talk to the kitchen display.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

namespace wk::test {

// The whole answer of one GET on loopback; empty when nobody listens.
inline std::string HttpGet(int port, const std::string& target) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string req = "GET " + target + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    (void)send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
      out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return out;
}

// Asks for the ticket list on a connection that stays open, as a display does, and reads
// until the answer ends with `end` (at most a minute of silence); what came, also when the
// connection ended or went silent first.
inline std::string ListOnKeptConnection(int fd, const std::string& host, const std::string& end) {
  const std::string list = "GET /api/tickets HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
  if (send(fd, list.data(), list.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(list.size()))
    return "";
  timeval tv{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string answer;
  char buf[4096];
  while (!answer.ends_with(end)) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  return answer;
}

}  // namespace wk::test
