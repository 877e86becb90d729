/*
 * Tables of URLs and paths pin down how a URL is split into its origin, which origin counts as the
 * application's own, which external URLs are allowed and which MIME type a path gets. Every row is
 * a single call compared with a fixed answer, with no shared state or order between rows. Many
 * rows are near misses that a plain prefix or substring comparison would get wrong.
 */
#include "shell/web_origin.h"

#include <gtest/gtest.h>

namespace wk::shell {
namespace {

TEST(OriginTest, ParsesSchemeHostAndPort) {
  const struct {
    const char* url;
    std::optional<Origin> origin;
  } kCases[] = {
      {"wenu://app/index.html", Origin{"wenu", "app", std::nullopt}},
      {"WENU://App/assets/index.js?x#y", Origin{"wenu", "app", std::nullopt}},
      {"wenu://app", Origin{"wenu", "app", std::nullopt}},
      {"wenu://app:8080/", Origin{"wenu", "app", 8080}},
      {"http://example.org:80/a", Origin{"http", "example.org", std::nullopt}},
      {"https://example.org:443", Origin{"https", "example.org", std::nullopt}},
      {"https://example.org:8443/", Origin{"https", "example.org", 8443}},
      {"http://user:pw@evil.example/wenu://app/", Origin{"http", "evil.example", std::nullopt}},
      {"wenu://app@evil/", Origin{"wenu", "evil", std::nullopt}},
      {"wenu://evil?wenu://app/", Origin{"wenu", "evil", std::nullopt}},
      {"http://[::1]:8420/api", Origin{"http", "[::1]", 8420}},
      {"mailto:kasse@example.org", Origin{"mailto", "", std::nullopt}},
      {"file:///etc/passwd", Origin{"file", "", std::nullopt}},
      {"http://host:99999/", std::nullopt},
      {"http://host:8x/", std::nullopt},
      {"http://[::1/", std::nullopt},
      {"/index.html", std::nullopt},
      {"index.html", std::nullopt},
      {"1http://x/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    // A URL with a scheme but no host, such as mailto:, yields an origin with an empty host, which
    // differs from nullopt for unparsable input.
    EXPECT_EQ(ParseOrigin(c.url), c.origin);
  }
}

TEST(OriginTest, OnlyTheAppOriginIsOwn) {
  EXPECT_TRUE(IsOwnOrigin("wenu://app/index.html"));
  EXPECT_TRUE(IsOwnOrigin("wenu://APP/assets/index.css"));
  for (const char* url : {"wenu://app.evil/index.html", "wenu://evil/wenu://app/", "wenu://app:1/",
                          "wenu:app/index.html", "http://app/", "wenux://app/", "about:blank",
                          "data:text/html,wenu://app/", "wenu://ap/"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(IsOwnOrigin(url));
  }
}

// Web addresses need "//" and a host, while mailto: passes with nothing after it. A leading space,
// a control character or a malformed port rules out an otherwise accepted URL.
TEST(ExternalUrlTest, OnlyMailPhoneAndWebAddresses) {
  const struct {
    const char* url;
    bool allowed;
  } kCases[] = {
      {"mailto:kasse@example.org", true},
      {"tel:+4930123456", true},
      {"http://example.org", true},
      {"https://example.org/a?b=c#d", true},
      {"HTTPS://Example.org/", true},
      {"mailto:", true},
      {"https:example.org", false},
      {"https:///path", false},
      {"http:/example.org", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"wenu://app/index.html", false},
      {"ftp://example.org/", false},
      {"httpsx://example.org/", false},
      {" https://example.org/", false},
      {"https://example.org/\nmore", false},
      {"mailto:a@b.de\x7f", false},
      {"https://example.org:0x1/", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsAllowedExternalUrl(c.url), c.allowed);
  }
}

// Only the last extension counts, in either case: index.js.map is JSON and x.css.bak falls back to
// application/octet-stream, as does a name without a dot.
TEST(MimeTypeTest, ByExtension) {
  const struct {
    const char* path;
    const char* mime;
  } kCases[] = {
      {"/index.html", "text/html"},
      {"/assets/index.js", "text/javascript"},
      {"/assets/chunk.MJS", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/icon.svg", "image/svg+xml"},
      {"/logo.PNG", "image/png"},
      {"/a.jpeg", "image/jpeg"},
      {"/f.woff2", "font/woff2"},
      {"/data.json", "application/json"},
      {"/assets/index.js.map", "application/json"},
      {"/README", "application/octet-stream"},
      {"/html", "application/octet-stream"},
      {"/x.css.bak", "application/octet-stream"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MimeTypeFor(c.path), c.mime);
  }
}

}  // namespace
}  // namespace wk::shell
