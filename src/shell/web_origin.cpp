/*
 * Reduces a URL to a comparable scheme, host and port, and rests two verdicts on that: whether it
 * is the page's own, and whether the system's handler may open it. Both go through ParseOrigin,
 * which lowers case and drops default ports so that plain equality is enough. Nothing here keeps
 * state, and a URL that does not parse is refused by both.
 */
#include "shell/web_origin.h"

#include "shell/config.h"

namespace wk::shell {
namespace {

// The scheme before the first ':' (RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )).
std::optional<size_t> SchemeEnd(std::string_view url) {
  if (url.empty() || !IsAsciiAlpha(url[0])) return std::nullopt;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i;
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> DefaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return std::nullopt;
}

}  // namespace

std::optional<Origin> ParseOrigin(std::string_view url) {
  auto colon = SchemeEnd(url);
  if (!colon) return std::nullopt;
  Origin origin;
  origin.scheme = AsciiLower(url.substr(0, *colon));
  std::string_view rest = url.substr(*colon + 1);
  if (rest.substr(0, 2) != "//") return origin;

  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority, port;
  if (!authority.empty() && authority[0] == '[') {
    // An IPv6 literal has colons of its own, so the port is sought only after the bracket:
    // "[::1]:8080" gives host "[::1]" and port 8080.
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after[0] != ':') return std::nullopt;
    if (!after.empty()) port = after.substr(1);
  } else if (auto c = authority.find(':'); c != std::string_view::npos) {
    host = authority.substr(0, c);
    port = authority.substr(c + 1);
  }
  origin.host = AsciiLower(host);
  if (!port.empty()) {
    // At most five digits keep the sum within int, 99999 at worst, before the range check.
    if (port.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : port) {
      if (!IsAsciiDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 65535) return std::nullopt;
    if (DefaultPort(origin.scheme) != value) origin.port = value;
  }
  return origin;
}

bool IsOwnOrigin(std::string_view url) {
  auto origin = ParseOrigin(url);
  return origin && *origin == Origin{std::string(kScheme), std::string(kHost), std::nullopt};
}

bool IsAllowedExternalUrl(std::string_view url) {
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  auto origin = ParseOrigin(url);
  if (!origin) return false;
  if (origin->scheme == "mailto" || origin->scheme == "tel") return true;
  if (origin->scheme != "http" && origin->scheme != "https") return false;
  // Only the hierarchical form with a host, e.g. not "http:example.org" or "https:///x".
  const std::string_view rest = url.substr(origin->scheme.size() + 1);
  return rest.substr(0, 2) == "//" && !origin->host.empty();
}

}  // namespace wk::shell
