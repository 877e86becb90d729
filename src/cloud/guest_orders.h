// Guest orders, guest jobs and reservations as the register runs them with the cloud:
// claim the order there, price it, lay the round or store the job. Each step opens its
// own connection and closes it before a request, so no connection waits on the network.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/app.h"
#include "base/result.h"
#include "sales/guest_jobs.h"
#include "sales/pos.h"

namespace wk::guest {

inline constexpr char kHandledElsewhere[] =
    "Diese Bestellung wurde inzwischen anderweitig bearbeitet.";

// The open guest orders and today's reservations, as the cloud lists them (JSON text).
Result<std::string> FetchGuestOrders(App& app);
Result<std::string> FetchReservations(App& app);
// Answers a reservation ("noshow", else "arrived").
Status AnswerReservation(App& app, std::string_view id, std::string_view action);

// Claims the order and lays it as a round on the table `label`. Everything that can be
// checked is checked before the claim, which is never released.
Status AcceptToTable(App& app, std::string_view order_id, const std::string& label,
                     const std::vector<pos::TicketLine>& lines);
// Claims the order and stores it as an open job (pickup, delivery, kiosk).
Status AcceptAsJob(App& app, const jobs::JobIn& order);
// Refuses the order at the cloud.
Status Reject(App& app, std::string_view order_id);

// Marks the job done, or discards it, here first; then tells the cloud when paired,
// whose answer changes nothing.
Status FinishJob(App& app, const std::string& id);
Status CancelJob(App& app, const std::string& id);

}  // namespace wk::guest
