// This machine's network names and addresses, read anew at every call: adapters come and
// go and leases change while the register runs.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace wk::platform {

// The first IPv4 address of the first adapter, in the system's adapter order, that
// carries an IPv4 default route; none without such a route.
std::optional<std::string> LanAddress();
// Every address of every adapter, loopback included: IPv4 dotted, IPv6 in its short
// form without a zone.
std::vector<std::string> InterfaceAddresses();
// The machine's host name; empty when the system gives none.
std::string HostName();
// The canonical text of an IPv4 or IPv6 address (IPv6 without brackets); none when the
// text is no address.
std::optional<std::string> CanonicalAddress(const std::string& text);
// True for 127.0.0.0/8 and ::1 (also as an IPv4-mapped address).
bool IsLoopbackAddress(const std::string& text);

}  // namespace wk::platform
