// The gzip form of the display server's bodies, made once per body, not per answer.
#pragma once
#include <memory>
#include <string>

namespace wk::kds {

enum class GzipLevel {
  kSmallest,  // for what is made once (the page)
  kFastest,   // for what is made after every change (the list)
};

// The gzip form of `text`; none when zlib fails (the text is then sent as it is).
std::shared_ptr<const std::string> Gzip(const std::string& text, GzipLevel level);

}  // namespace wk::kds
