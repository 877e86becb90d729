/*
 * Turns kernel random bytes into UUID text, with one draw for each single id or one for a whole
 * pool in a batch.
 */
#include "platform/uuid.h"

#include "platform/random.h"

namespace wk {
namespace {

// The text form of 16 random bytes, with the version and variant bits set.
std::string FormatUuid(const uint8_t* random) {
  std::array<uint8_t, 16> b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = random[i];
  // The high half becomes the version: 0xA7 turns into 0x47.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
  // The top two bits become 10: 0xFF turns into 0xBF.
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[b[i] >> 4]);
    out.push_back(kHex[b[i] & 0x0F]);
  }
  return out;
}

}  // namespace

std::string NewUuid() {
  std::array<uint8_t, 16> b{};
  platform::FillRandom(b.data(), b.size());
  return FormatUuid(b.data());
}

std::string UuidBatch::Next() {
  // Also true on the first call, since `used_` starts at the pool's size.
  if (used_ == pool_.size()) {
    platform::FillRandom(pool_.data(), pool_.size());
    used_ = 0;
  }
  std::string out = FormatUuid(pool_.data() + used_);
  used_ += 16;
  return out;
}

}  // namespace wk
