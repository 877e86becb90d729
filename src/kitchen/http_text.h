// The display server's reading of request texts: the targets of its API and the
// Accept-Encoding header. Malformed text never fails; it reads as the harmless value.
#pragma once
#include <cstdint>
#include <string_view>

namespace wk::kds {

// True when an Accept-Encoding value lets gzip through: "gzip" (or "x-gzip") with a
// weight above 0, or else "*" with one.
bool AcceptsGzip(std::string_view header);

// The ticket id of an advance target; anything but a signed 64-bit number is 0.
int64_t AdvanceId(std::string_view target);

// The awaited counter: the text after the first "v=" up to the next "v="; optional "+",
// then digits within 64 bits; anything else is 0.
uint64_t AwaitedValue(std::string_view target);

}  // namespace wk::kds
