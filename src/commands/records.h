// Readers of the commands' argument records (map and array form, the bridge's refusal
// texts). The records themselves belong to their modules; reading them from a call is
// the command layer's business.
#pragma once
#include "base/result.h"
#include "commands/args.h"
#include "menu/master.h"
#include "sales/guest_jobs.h"
#include "sales/pos.h"
#include "shifts/shift.h"
#include "tables/tabs.h"

namespace wk::args {

Result<pos::TicketLine> ReadTicketLine(const In& v);
Result<pos::PaymentIn> ReadPaymentIn(const In& v);
Result<pos::CustomerUse> ReadCustomerUse(const In& v);
Result<tabs::PaySelection> ReadPaySelection(const In& v);
Result<shift::CountLine> ReadCountLine(const In& v);
Result<jobs::JobItemIn> ReadJobItemIn(const In& v);
Result<jobs::JobIn> ReadJobIn(const In& v);
// The record of `save_settings`.
Result<master::Settings> ReadSettings(const In& v);

}  // namespace wk::args
