/*
 * Answers questions about this machine's addresses from the system on each call and keeps nothing
 * between calls. LanAddress joins two sources by adapter name: the kernel's routing table and the
 * getifaddrs list that ForEachAddress walks. The checks on address text at the end look at no
 * adapter.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/net.h"

namespace wk::platform {
namespace {

// The adapters that carry an IPv4 default route.
std::set<std::string> DefaultRouteAdapters() {
  std::set<std::string> out;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination;
    // The destination is in hexadecimal, so eight zeros are 0.0.0.0. If the file can't be opened,
    // the reads fail and the set stays empty.
    if (fields >> iface >> destination && destination == "00000000") out.insert(iface);
  }
  return out;
}

std::optional<std::string> AddressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::string(text);
  } else if (addr->sa_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(addr);
    if (inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text)) return std::string(text);
  }
  return std::nullopt;
}

// Calls `take` with each adapter's name and address until it returns true.
template <typename Take>
void ForEachAddress(Take take) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // An adapter may be listed without an address; its ifa_addr is then null.
    if (!a->ifa_addr || !a->ifa_name) continue;
    // The address points into the list freed below, so `take` must copy what it keeps.
    if (take(std::string(a->ifa_name), a->ifa_addr)) break;
  }
  freeifaddrs(list);
}

}  // namespace

std::optional<std::string> LanAddress() {
  std::set<std::string> adapters = DefaultRouteAdapters();
  if (adapters.empty()) return std::nullopt;
  std::optional<std::string> found;
  ForEachAddress([&](const std::string& name, const sockaddr* addr) {
    // The set only filters; the order of the getifaddrs list decides which adapter wins.
    if (addr->sa_family == AF_INET && adapters.count(name)) found = AddressText(addr);
    return found.has_value();
  });
  return found;
}

std::vector<std::string> InterfaceAddresses() {
  std::vector<std::string> out;
  ForEachAddress([&](const std::string&, const sockaddr* addr) {
    if (auto text = AddressText(addr)) out.push_back(*text);
    return false;
  });
  return out;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is held back and stays zero, so a name cut short still ends.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::optional<std::string> CanonicalAddress(const std::string& text) {
  char out[INET6_ADDRSTRLEN] = {};
  in_addr v4{};
  // Parsing to binary and printing again merges spellings: "0:0:0:0:0:0:0:1" becomes "::1".
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof out))
    return std::string(out);
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1 && inet_ntop(AF_INET6, &v6, out, sizeof out))
    return std::string(out);
  return std::nullopt;
}

bool IsLoopbackAddress(const std::string& text) {
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

}  // namespace wk::platform
