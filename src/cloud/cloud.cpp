/*
 * Turns a Call into one libcurl transfer and reduces its outcome to parsed JSON or a message.
 * SendWithToken and PostTextWithToken fill a Call through WithToken and hand it to Send, which
 * sets up a fresh handle, lets Collect gather the reply into a local Reply, and judges the status
 * ahead of the body. A body that is wanted ends in ParseBody. Apart from the one-time libcurl
 * start-up, calls share no changing state here.
 */
#include "cloud/cloud.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/text.h"

namespace wk::cloud {
namespace {

struct StatusPhrase {
  long code;
  const char* phrase;
};

// The HTTP status code registry.
constexpr StatusPhrase kPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// Fills the first "{}" only: "Sync fehlgeschlagen (HTTP {})" with "404 Not Found" becomes "Sync
// fehlgeschlagen (HTTP 404 Not Found)". A pattern without "{}" comes back unchanged.
std::string Format(std::string_view pattern, std::string_view value) {
  std::string out(pattern);
  if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// Threads that arrive together wait here until the first has finished, so no handle is created on
// a half-initialised libcurl.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The reply body as it arrives, up to kMaxReplyBytes; past that the transfer stops.
struct Reply {
  std::string body;
  bool too_large = false;
  bool keep = true;  // false: the call never reads the body, so none is taken in
};

// libcurl calls this for each piece of the body, with `user` being the Reply set as
// CURLOPT_WRITEDATA. Returning 0 for a non-empty piece makes the transfer end with a write error,
// which Send has to tell apart from a real failure.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<Reply*>(user);
  size_t n = size * count;
  if (!reply->keep) return 0;
  // The body never grows past the limit, so the subtraction cannot wrap; adding n to the size
  // instead could overflow. A body of exactly kMaxReplyBytes still passes.
  if (n > kMaxReplyBytes - reply->body.size()) {
    reply->too_large = true;
    return 0;  // anything else than n ends the transfer
  }
  reply->body.append(data, n);
  return n;
}

// The whole body as one JSON text.
Result<nlohmann::json> ParseBody(const std::string& body) {
  JsonBound exceeded = JsonBound::kNone;
  auto parsed = ParseJsonWithinBounds<nlohmann::json>(body, &exceeded);
  // The bounds are asked first, so that a reply beyond them gets its own message rather than the
  // one for invalid JSON.
  if (exceeded == JsonBound::kDepth) return Fail(kUnreadablePrefix + std::string(kTooDeepText));
  if (exceeded == JsonBound::kValues) return Fail(kUnreadablePrefix + std::string(kTooManyText));
  if (!parsed.is_discarded()) return parsed;
  // The parser's own description is English and names its internals.
  return Fail(kUnreadablePrefix + std::string(kNotJsonText));
}

struct CurlCloser {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCloser {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The buffer holds libcurl's more specific text, but may stay empty. Send zeroes it beforehand,
// which makes the test of its first character valid.
std::string CurlText(CURLcode code, const char* buffer) {
  if (buffer[0] != '\0') return buffer;
  return curl_easy_strerror(code);
}

}  // namespace

std::string BaseUrl() {
  const char* env = std::getenv("WENU_CLOUD_URL");
  if (env) {
    std::string_view value(env);
    if (ValidUtf8(value) == value) return std::string(value);
  }
  return kDefaultBaseUrl;
}

std::string StatusText(long code) {
  for (const auto& p : kPhrases)
    if (p.code == code) return std::to_string(code) + " " + p.phrase;
  return std::to_string(code) + " <unknown status code>";
}

Result<nlohmann::json> Send(const Call& call) {
  GlobalInitOnce();
  // The body is built before anything goes out.
  std::string dumped =
      call.body ? call.body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                : std::string();
  // Text already written wins over the dumped tree; a POST with neither sends an empty body.
  // libcurl does not copy the bytes given as POSTFIELDS, so this string must outlive
  // curl_easy_perform.
  const std::string& body = call.body_text ? *call.body_text : dumped;
  std::string url = BaseUrl() + call.path;

  std::unique_ptr<CURL, CurlCloser> curl(curl_easy_init());
  if (!curl) return Fail(std::string(kNoConnectionPrefix) + "HTTP-Client nicht verfügbar");
  CURL* c = curl.get();
  char error[CURL_ERROR_SIZE] = {0};
  Reply reply;
  reply.keep = call.read_body;

  // No header of our own beyond authorization and content type; "Expect:" switches off
  // curl's 100-continue wait for larger bodies.
  curl_slist* headers = nullptr;
  // curl_slist_append copies the string, so the temporary may go at once.
  if (call.bearer)
    headers = curl_slist_append(headers, ("Authorization: Bearer " + *call.bearer).c_str());
  if (call.method == Method::kPost) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
  }
  // Owns the list from here on; libcurl only borrows it, so it must live until the transfer is
  // over.
  std::unique_ptr<curl_slist, ListCloser> header_list(headers);

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // The address goes out as given: no dot-segment or slash clean-up.
  curl_easy_setopt(c, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole process.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(call.connect_timeout.count()));
  // Covers the whole transfer, connecting included.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(call.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  if (call.method == Method::kPost) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    // With the size given, libcurl does not look for a terminating zero to find the end of the
    // body.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }

  CURLcode rc = curl_easy_perform(c);
  long status = 0;
  // Asked even when the transfer failed: the status may have arrived before the body broke off,
  // and then it decides the message.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0) return Fail(kNoConnectionPrefix + CurlText(rc, error));

  for (const auto& s : call.special)
    if (s.code == status) return Fail(s.message);
  if (status < 200 || status > 299) return Fail(Format(call.other_status, StatusText(status)));
  // Must come before the look at rc: Collect refused the body, so rc may report a write error
  // although the call succeeded.
  if (!call.read_body) return nlohmann::json(nullptr);
  // Tested before rc too, because stopping at the limit also leaves a write error there, whose
  // text would hide the real reason.
  if (reply.too_large) return Fail(kUnreadablePrefix + std::string(kTooLargeText));
  // The status arrived but the body broke off or timed out.
  if (rc != CURLE_OK) return Fail(kUnreadablePrefix + CurlText(rc, error));
  return ParseBody(reply.body);
}

namespace {

Call WithToken(Method method, std::string_view path, const std::string& token,
               std::string_view other_status) {
  Call call;
  call.method = method;
  call.path = std::string(path);
  call.bearer = token;
  // Send looks through the special statuses first, so a 401 never reaches `other_status`.
  call.special = {{401, kTokenInvalidText}};
  call.other_status = std::string(other_status);
  return call;
}

}  // namespace

Result<nlohmann::json> SendWithToken(Method method, std::string_view path, const std::string& token,
                                     std::optional<nlohmann::json> body,
                                     std::string_view other_status) {
  Call call = WithToken(method, path, token, other_status);
  call.body = std::move(body);
  return Send(call);
}

Result<nlohmann::json> PostTextWithToken(std::string_view path, const std::string& token,
                                         std::string body, std::string_view other_status) {
  Call call = WithToken(Method::kPost, path, token, other_status);
  call.body_text = std::move(body);
  return Send(call);
}

}  // namespace wk::cloud
