// The machine's own addresses and names, and which Host headers name the register.
#include "platform/net.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kitchen/origin.h"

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

}  // namespace
}  // namespace wk
