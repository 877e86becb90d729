// Random version-4 UUIDs: 36 lower-case characters.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wk {

std::string NewUuid();

// Many UUIDs in a row (a bulk import): one draw of random bytes serves 64 of them.
class UuidBatch {
 public:
  std::string Next();

 private:
  std::array<uint8_t, 16 * 64> pool_{};
  size_t used_ = pool_.size();
};

}  // namespace wk
