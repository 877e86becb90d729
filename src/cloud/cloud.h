// Requests to the cloud service: the address, one HTTP request per call (libcurl), and
// the sorting of every outcome into success or one of the shared German messages.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace wk::cloud {

// The cloud service used when WENU_CLOUD_URL is not set (a setting of the build).
inline constexpr char kDefaultBaseUrl[] = "https://cloud.wenu.de";
inline constexpr char kNotPairedText[] = "Kasse ist nicht gekoppelt.";
inline constexpr char kTokenInvalidText[] =
    "Diese Kasse ist nicht mehr gekoppelt (Token ungültig).";
inline constexpr char kNoConnectionPrefix[] = "Keine Verbindung zur Cloud: ";
inline constexpr char kUnreadablePrefix[] = "Antwort unlesbar: ";
// Replies are read only this far: a cloud that sends without end must not fill the memory.
inline constexpr size_t kMaxReplyBytes = size_t{32} << 20;
inline constexpr char kTooLargeText[] = "größer als 32 MB";
inline constexpr char kTooDeepText[] = "zu tief verschachtelt (mehr als 64 Ebenen)";
inline constexpr char kTooManyText[] = "zu viele Werte (mehr als 500.000)";
inline constexpr char kNotJsonText[] = "kein gültiges JSON";

// The base address, read afresh at every call: WENU_CLOUD_URL exactly as set (an empty
// value included) when it is valid UTF-8, else the built-in default.
std::string BaseUrl();
// "404 Not Found"; a code without a standard reason phrase: "599 <unknown status code>".
std::string StatusText(long code);

enum class Method { kGet, kPost };

// A status that the call answers with a fixed message of its own (401 on the pull, say).
struct SpecialStatus {
  long code;
  std::string message;
};

// One cloud call.
struct Call {
  Method method = Method::kGet;
  // Begins with "/api/pos/"; the pull appends its query string here.
  std::string path;
  // The device token; none only for pairing (no Authorization header then).
  std::optional<std::string> bearer;
  // The JSON body of a POST, sent as application/json (an ordered Json converts).
  std::optional<nlohmann::json> body;
  // A POST body already written as JSON text, sent instead of `body`.
  std::optional<std::string> body_text;
  std::vector<SpecialStatus> special;
  // The message for any other status outside 200..299, with "{}" for the status text,
  // e.g. "Sync fehlgeschlagen (HTTP {})".
  std::string other_status;
  // False for calls that take a success as it is and never look at the body.
  bool read_body = true;
  // No call waits for ever on a cloud that accepts and never answers.
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{60'000};
};

// Sends the call and classifies its outcome in this order: no status ("Keine Verbindung
// zur Cloud: …"), a special status, any other status outside 200..299, a success. A
// success answers the parsed body, its objects' keys sorted (no caller needs the cloud's
// order, and a sorted object takes a key in logarithmic time where an ordered one compares
// it with every key before it) (null when the call does not read it, and then no byte
// of it is taken in); a body that cannot be read to its end, is larger than
// kMaxReplyBytes, nested deeper than kMaxJsonDepth, holds more than kMaxJsonValues values or
// is no JSON text (an empty one
// included) answers "Antwort unlesbar: …". Holds no database connection and keeps nothing between
// calls.
Result<nlohmann::json> Send(const Call& call);

// The shape of most calls: GET (no body) or POST (`body`) to `path` with the device token
// as bearer, 401 answered with kTokenInvalidText and any other failing status with
// `other_status` ("Abruf fehlgeschlagen (HTTP {})"). Guest orders and reservations use it.
Result<nlohmann::json> SendWithToken(Method method, std::string_view path, const std::string& token,
                                     std::optional<nlohmann::json> body,
                                     std::string_view other_status);
// The same POST with a body already written as JSON text (the push writes its records
// directly: building them as a tree first would cost more than the rest of the push).
Result<nlohmann::json> PostTextWithToken(std::string_view path, const std::string& token,
                                         std::string body, std::string_view other_status);

}  // namespace wk::cloud
