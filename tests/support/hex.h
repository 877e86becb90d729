// Bytes as spaced hexadecimal pairs, so a failing comparison shows where they differ.
#pragma once
#include <string>
#include <string_view>

namespace wk::test {

inline std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace wk::test
