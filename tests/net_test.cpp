// The machine's own addresses and names, which Host headers name the register, and the
// addresses a server reads off its sockets.
#include "platform/net.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "kitchen/origin.h"
#include "platform/server_socket.h"

namespace wk {
namespace {

TEST(NetTest, AddressesAreReadAndCompared) {
  std::vector<std::string> own = platform::InterfaceAddresses();
  EXPECT_NE(std::find(own.begin(), own.end(), "127.0.0.1"), own.end());
  EXPECT_EQ(platform::CanonicalAddress("0:0:0:0:0:0:0:1"), "::1");
  EXPECT_EQ(platform::CanonicalAddress("10.0.0.7"), "10.0.0.7");
  EXPECT_EQ(platform::CanonicalAddress("kasse"), std::nullopt);
  EXPECT_EQ(platform::CanonicalAddress("10.0.0"), std::nullopt);
  for (const char* loop : {"127.0.0.1", "127.8.9.10", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(platform::IsLoopbackAddress(loop)) << loop;
  for (const char* other : {"128.0.0.1", "10.0.0.1", "::2", "localhost", ""})
    EXPECT_FALSE(platform::IsLoopbackAddress(other)) << other;
  if (auto lan = platform::LanAddress()) {
    EXPECT_NE(std::find(own.begin(), own.end(), *lan), own.end());
  }
}

TEST(NetTest, OwnHostsAreTheRegistersNamesAndAddresses) {
  const std::string name = platform::HostName();
  ASSERT_FALSE(name.empty());
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const struct {
    std::string host;
    bool own;
  } kCases[] = {
      {"localhost", true},
      {"localhost:8420", true},
      {"LocalHost:8420", true},
      {"127.0.0.1:8420", true},
      {"127.1.2.3", true},
      {"[::1]:8420", true},
      {"[::1]", true},
      {name, true},
      {name + ":8420", true},
      {upper + ".local:8420", true},
      {name + ".local", true},
      {"x", false},
      {"x:8420", false},
      {"evil.example:8420", false},
      {name + ".evil.example", false},
      {"localhost.", false},
      {"localhost:", false},
      {"localhost:80x", false},
      {"localhost:80:80", false},
      {"[::1", false},
      {"[::1]x", false},
      {"8.8.8.8", false},
      {"", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(kds::IsOwnHost(c.host), c.own) << c.host;
  // Every address of the machine counts, as the display may be opened under any of them.
  for (const std::string& address : platform::InterfaceAddresses()) {
    bool v6 = address.find(':') != std::string::npos;
    EXPECT_TRUE(kds::IsOwnHost(v6 ? "[" + address + "]:8420" : address + ":8420")) << address;
  }
}

// A connection from 127.0.0.1 to a listening socket of `family` on loopback (IPv6 accepts
// it mapped); the accepted end and the client's end, or -1s when the family is missing.
struct Pair {
  int listener = -1, accepted = -1, client = -1;
  ~Pair() {
    for (int fd : {listener, accepted, client})
      if (fd >= 0) close(fd);
  }
};
void Connect(int family, Pair& p) {
  p.listener = socket(family, SOCK_STREAM, 0);
  if (p.listener < 0) return;
  sockaddr_storage addr{};
  socklen_t len;
  if (family == AF_INET6) {
    int no = 0;
    setsockopt(p.listener, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    auto* in = reinterpret_cast<sockaddr_in6*>(&addr);
    in->sin6_family = AF_INET6;
    in->sin6_addr = in6addr_any;
    len = sizeof *in;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    in->sin_family = AF_INET;
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    len = sizeof *in;
  }
  if (bind(p.listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(p.listener, 1) != 0)
    return;
  auto port = platform::LocalEndpoint(p.listener);
  ASSERT_TRUE(port);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(static_cast<uint16_t>(port->port));
  p.client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_EQ(connect(p.client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  p.accepted = accept(p.listener, nullptr, nullptr);
  ASSERT_GE(p.accepted, 0);
}

TEST(NetTest, SocketsTellTheirEnds) {
  const struct {
    int family;
    const char* listening_ip;
    const char* remote_ip;  // as the HTTP library gets it
  } kCases[] = {{AF_INET, "127.0.0.1", "127.0.0.1"}, {AF_INET6, "::", "::ffff:127.0.0.1"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.listening_ip);
    Pair p;
    Connect(c.family, p);
    if (c.family == AF_INET6 && p.accepted < 0) continue;  // no IPv6 on this machine
    ASSERT_GE(p.accepted, 0);
    auto listening = platform::LocalEndpoint(p.listener);
    auto client = platform::LocalEndpoint(p.client);
    auto remote = platform::RemoteEndpoint(p.accepted);
    ASSERT_TRUE(listening && client && remote);
    EXPECT_EQ(listening->ip, c.listening_ip);
    EXPECT_GT(listening->port, 0);
    EXPECT_EQ(remote->ip, c.remote_ip);
    EXPECT_EQ(remote->port, client->port);
    // The per-peer count keys on the plain dotted form, however the peer came in.
    EXPECT_EQ(platform::PeerAddress(p.accepted), "127.0.0.1");
    EXPECT_EQ(platform::PeerAddress(p.listener), "");  // a listener has no peer
    EXPECT_FALSE(platform::RemoteEndpoint(p.listener));
  }
  EXPECT_FALSE(platform::LocalEndpoint(-1));
}

}  // namespace
}  // namespace wk
