/*
 * Compresses a whole text with a single zlib call into a buffer sized beforehand, so no loop over
 * partial output is needed.
 */
#include "kitchen/gzip.h"

#include <zlib.h>

namespace wk::kds {

std::shared_ptr<const std::string> Gzip(const std::string& text, GzipLevel level) {
  z_stream z{};
  const int zlib_level = level == GzipLevel::kSmallest ? Z_BEST_COMPRESSION : Z_BEST_SPEED;
  // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  if (deflateInit2(&z, zlib_level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return nullptr;
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return nullptr;
  out.resize(z.total_out);
  return std::make_shared<const std::string>(std::move(out));
}

}  // namespace wk::kds
