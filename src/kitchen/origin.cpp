#include "kitchen/origin.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/net.h"

namespace wk::kds {
namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsAsciiDigit(c); });
}

// The host of a Host header without its port; IPv6 without brackets. Empty when malformed.
std::string HostPart(std::string_view header) {
  if (!header.empty() && header.front() == '[') {
    size_t close = header.find(']');
    if (close == std::string_view::npos) return "";
    std::string_view rest = header.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !AllDigits(rest.substr(1)))) return "";
    return std::string(header.substr(1, close - 1));
  }
  size_t colon = header.find(':');
  if (colon == std::string_view::npos) return std::string(header);
  if (header.find(':', colon + 1) != std::string_view::npos) return "";
  if (!AllDigits(header.substr(colon + 1))) return "";
  return std::string(header.substr(0, colon));
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line.substr(0, line.find('#')));
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(AsciiLower(w));
  return out;
}

// Domains under which the machine is named without being any domain: the local ones
// that no public name can end in, and those its own configuration names.
std::vector<std::string> OwnDomains(const std::string& short_name, const NameFiles& files) {
  std::vector<std::string> out = {"local", "lan", "home.arpa", "internal"};
  std::ifstream resolver(files.resolver);
  for (std::string line; std::getline(resolver, line);) {
    auto words = Words(line);
    if (!words.empty() && (words[0] == "domain" || words[0] == "search"))
      out.insert(out.end(), words.begin() + 1, words.end());
  }
  // The host table's fully qualified names of this host, as `hostname -f` finds them.
  const std::string prefix = short_name + ".";
  std::ifstream hosts(files.hosts);
  for (std::string line; std::getline(hosts, line);)
    for (const std::string& name : Words(line))
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
        out.push_back(name.substr(prefix.size()));
  return out;
}

}  // namespace

bool IsOwnHost(std::string_view host_header, const NameFiles& files) {
  std::string host = AsciiLower(HostPart(host_header));
  if (host.empty()) return false;
  if (host == "localhost") return true;
  if (auto address = platform::CanonicalAddress(host)) {
    if (platform::IsLoopbackAddress(*address)) return true;
    // Read at every request: the register's addresses change with the network.
    for (const std::string& own : platform::InterfaceAddresses())
      if (own == *address) return true;
    return false;
  }
  // Read at every request as well: a new lease may bring a new search domain.
  std::string name = AsciiLower(platform::HostName());
  if (name.empty()) return false;
  if (host == name) return true;
  const std::string short_name = name.substr(0, name.find('.'));
  if (host == short_name) return true;
  for (const std::string& domain : OwnDomains(short_name, files))
    if (!domain.empty() && host == short_name + "." + domain) return true;
  return false;
}

bool PostOriginAllowed(std::string_view origin, std::string_view host_header, bool has_origin) {
  return !has_origin || origin == "http://" + std::string(host_header);
}

}  // namespace wk::kds
