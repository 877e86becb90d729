// The cloud calls about guest orders and reservations.
#include "cloud/jobs_cloud.h"

#include "cloud/cloud.h"

namespace wk::jobs {
namespace {

constexpr char kAnswerFailed[] = "Rückmeldung fehlgeschlagen (HTTP {})";

// The two action calls: POST of {id, action} with the bearer; a 401 is a failed answer
// like any other status, not a lost pairing.
cloud::Call ActionCall(std::string_view path, const std::string& token, std::string_view id,
                       std::string_view action) {
  cloud::Call call;
  call.method = cloud::Method::kPost;
  call.path = std::string(path);
  call.bearer = token;
  call.body = Json{{"id", id}, {"action", action}};
  call.other_status = kAnswerFailed;
  return call;
}

}  // namespace

Result<std::string> FetchGuestList(const std::string& token, std::string_view path) {
  auto reply = cloud::SendWithToken(cloud::Method::kGet, path, token, std::nullopt,
                                    "Abruf fehlgeschlagen (HTTP {})");
  if (!reply) return Fail(reply.error());
  // The reply's objects come with their keys sorted; it is valid UTF-8 once parsed.
  return reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<bool> PostGuestOrderAction(const std::string& token, std::string_view id,
                                  std::string_view action) {
  auto reply = cloud::Send(ActionCall("/api/pos/guest-orders", token, id, action));
  if (!reply) return Fail(reply.error());
  if (!reply->is_object()) return false;
  auto ok = reply->find("ok");
  return ok != reply->end() && ok->is_boolean() && ok->get<bool>();
}

Status PostReservationAnswer(const std::string& token, std::string_view id,
                             std::string_view action) {
  cloud::Call call =
      ActionCall("/api/pos/reservations", token, id, action == "noshow" ? "noshow" : "arrived");
  call.read_body = false;
  auto reply = cloud::Send(call);
  if (!reply) return Fail(reply.error());
  return Ok();
}

}  // namespace wk::jobs
