// Which browser pages may change tickets: a page on another site may post to the display
// without a preflight, and one behind a rebound DNS name even sends a matching Host.
#pragma once
#include <string_view>

namespace wk::kds {

// True when a Host header's value (port optional, IPv6 in brackets) names this register:
// "localhost", a loopback address, an address of one of its adapters, its host name or
// that name + ".local". Names compare without regard to case.
bool IsOwnHost(std::string_view host_header);

// A POST that carries an Origin is allowed when the Origin is "http://" + its Host and
// that Host is the register's own; without an Origin (not from a page) it is allowed.
bool PostOriginAllowed(std::string_view origin, std::string_view host_header, bool has_origin);

}  // namespace wk::kds
