/*
 * Answers whether a Host header names this machine and whether a POST sent by a browser page may
 * go through. PostOriginAllowed first compares the Origin with the Host as text, then passes the
 * Host to IsOwnHost, which drops the port, lowers the case and tries localhost, addresses and the
 * host name in turn. Nothing is kept between calls.
 */
#include "tables/kds_origin.h"

#include <algorithm>
#include <string>

#include "platform/net.h"

namespace wk::kds {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host of a Host header without its port; IPv6 without brackets. Empty when malformed.
std::string HostPart(std::string_view header) {
  // "[::1]:8420" gives "::1" and "[::1]" passes too, but "[::1]:" is malformed because AllDigits
  // refuses an empty port.
  if (!header.empty() && header.front() == '[') {
    size_t close = header.find(']');
    if (close == std::string_view::npos) return "";
    std::string_view rest = header.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !AllDigits(rest.substr(1)))) return "";
    return std::string(header.substr(1, close - 1));
  }
  size_t colon = header.find(':');
  if (colon == std::string_view::npos) return std::string(header);
  // A second colon means an IPv6 address without brackets, where port and address cannot be told
  // apart.
  if (header.find(':', colon + 1) != std::string_view::npos) return "";
  if (!AllDigits(header.substr(colon + 1))) return "";
  return std::string(header.substr(0, colon));
}

}  // namespace

bool IsOwnHost(std::string_view host_header) {
  std::string host = Lower(HostPart(host_header));
  if (host.empty()) return false;
  if (host == "localhost") return true;
  if (auto address = platform::CanonicalAddress(host)) {
    if (platform::IsLoopbackAddress(*address)) return true;
    // Read at every request: the register's addresses change with the network.
    for (const std::string& own : platform::InterfaceAddresses())
      if (own == *address) return true;
    return false;
  }
  std::string name = Lower(platform::HostName());
  return !name.empty() && (host == name || host == name + ".local");
}

bool PostOriginAllowed(std::string_view origin, std::string_view host_header, bool has_origin) {
  if (!has_origin) return true;
  return origin == "http://" + std::string(host_header) && IsOwnHost(host_header);
}

}  // namespace wk::kds
