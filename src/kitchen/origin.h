// Which requests name the register: a page elsewhere may reach the display through a
// rebound DNS name, which sends that name as its Host, or post to it without a preflight.
#pragma once
#include <string>
#include <string_view>

namespace wk::kds {

// Where the machine's own domains are written down.
struct NameFiles {
  std::string resolver = "/etc/resolv.conf";  // its `domain` and `search` lines
  std::string hosts = "/etc/hosts";           // the fully qualified names of its host name
};

// True when a Host header's value (port optional, IPv6 in brackets) names this register:
// "localhost", a loopback address, an address of one of its adapters, its host name, or
// its host name in one of the domains it knows: ".local", ".lan", ".home.arpa",
// ".internal", its fully qualified name's domain and the resolver's domains. Names
// compare without regard to case.
bool IsOwnHost(std::string_view host_header, const NameFiles& files = {});

// A POST that carries an Origin is allowed when the Origin is "http://" + its Host;
// without an Origin (not from a page) it is allowed.
bool PostOriginAllowed(std::string_view origin, std::string_view host_header, bool has_origin);

}  // namespace wk::kds
