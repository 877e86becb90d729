// Origins and URLs as the window judges them: whose page is showing, which address may
// leave the program for the system's handler, and what type an embedded file has.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace wk::shell {

// scheme://host:port of a URL, scheme and host in lower case; the port only when the URL
// names one that is not its scheme's default. URLs without an authority ("mailto:...")
// have an empty host.
struct Origin {
  std::string scheme;
  std::string host;
  std::optional<int> port;
  bool operator==(const Origin&) const = default;
};

// Parses the origin of an absolute URL; none when it has no valid scheme or port.
std::optional<Origin> ParseOrigin(std::string_view url);

// True when the URL belongs to the page's own origin (wenu://app).
bool IsOwnOrigin(std::string_view url);

// True for "mailto:", "tel:", "http://host..." and "https://host..." URLs (scheme in any
// case), which the system's handler may open; control characters refuse a URL.
bool IsAllowedExternalUrl(std::string_view url);

// The Content-Type for a served path, by its extension (a module script must be served
// as JavaScript or the page silently does not start).
constexpr std::string_view MimeTypeFor(std::string_view path) {
  struct Entry {
    std::string_view ext, mime;
  };
  constexpr Entry kTypes[] = {
      {".html", "text/html"},        {".htm", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},         {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".jpg", "image/jpeg"},       {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},      {".ico", "image/x-icon"},
      {".json", "application/json"}, {".map", "application/json"}, {".txt", "text/plain"},
      {".woff2", "font/woff2"},      {".woff", "font/woff"},       {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
  };
  for (const Entry& e : kTypes)
    if (path.size() >= e.ext.size() &&
        EqualsIgnoringAsciiCase(path.substr(path.size() - e.ext.size()), e.ext))
      return e.mime;
  return "application/octet-stream";
}

}  // namespace wk::shell
