// The one display form of an operating-system error inside a German message.
#pragma once
#include <cstring>
#include <string>

namespace wk {
namespace os_error_detail {
// strerror_r comes in two forms: the XSI one fills the buffer, the GNU one may answer a
// static text instead.
inline const char* Chosen(int /*xsi_rc*/, const char* buffer) { return buffer; }
inline const char* Chosen(const char* gnu_text, const char* /*buffer*/) { return gnu_text; }
}  // namespace os_error_detail

// The system's message for `err`, then " (os error " + the decimal code + ")".
inline std::string OsErrorText(int err) {
  char buffer[256] = "";
  const char* text = os_error_detail::Chosen(strerror_r(err, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace wk
