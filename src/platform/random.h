// The system's random source.
#pragma once
#include <cstddef>
#include <cstdint>

namespace wk::platform {

// Fills `n` bytes from the kernel's random source (getrandom).
void FillRandom(uint8_t* out, size_t n);

}  // namespace wk::platform
