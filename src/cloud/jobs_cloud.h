// The cloud calls about guest orders and reservations; the jobs taken over are kept in
// sales/guest_jobs.h. No database connection is held during a request.
#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace wk::jobs {

// Fetches the guest orders ("/api/pos/guest-orders") or today's reservations
// ("/api/pos/reservations") and answers the cloud's reply as compact JSON with the keys
// of every object in ascending byte order.
Result<std::string> FetchGuestList(const std::string& token, std::string_view path);
// Reports "accept", "reject" or "done" on a guest order; true only when the cloud's
// reply is an object whose `ok` is the literal true.
Result<bool> PostGuestOrderAction(const std::string& token, std::string_view id,
                                  std::string_view action);
// Answers a reservation: "noshow" for exactly that action, "arrived" for every other.
Status PostReservationAnswer(const std::string& token, std::string_view id,
                             std::string_view action);

}  // namespace wk::jobs
