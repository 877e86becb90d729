// What the display server answers: built by the routes and the shared list, sent by the
// server. The body is shared, not copied: many displays fetch the same large list at
// once. A body that is worth it comes also compressed, made once for all who accept it.
#pragma once
#include <memory>
#include <string>
#include <utility>

namespace wk::kds {

inline constexpr char kText[] = "text/plain; charset=utf-8";
inline constexpr char kHtml[] = "text/html; charset=utf-8";
inline constexpr char kJson[] = "application/json";
inline constexpr char kNotReady[] = "Kasse nicht bereit";
inline constexpr char kInternalError[] = "Interner Fehler.";

using Bytes = std::shared_ptr<const std::string>;

struct Answer {
  int status = 200;
  Bytes body;
  std::string content_type = kText;
  Bytes gzip;  // none: sent as it is to everyone
};

inline Answer Make(int status, std::string body, std::string content_type) {
  return {status, std::make_shared<const std::string>(std::move(body)), std::move(content_type)};
}
inline Answer Plain(int status, std::string body) { return Make(status, std::move(body), kText); }

}  // namespace wk::kds
