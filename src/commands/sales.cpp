// Command functions of sales, cancellations, vouchers and customers.
#include "base/clock.h"
#include "cloud/sync.h"
#include "commands/commands.h"
#include "commands/records.h"
#include "sales/loyalty.h"
#include "sales/pos.h"
#include "sales/voucher.h"

namespace wk::lib {

// The order of the reads decides which refusal is answered when several arguments are faulty:
// `lines` is reported before `payments`.
Reply CmdBookOrder(App& app, args::Reader& in) {
  auto lines = in.List("lines", args::ReadTicketLine);
  pos::OrderTerms terms;
  terms.payments = in.List("payments", args::ReadPaymentIn);
  terms.dine_in = in.Bool("dineIn");
  terms.table_label = in.OptText("tableLabel");
  // A missing discount or tip becomes 0, so BookSale sees no difference between leaving it out and
  // sending 0. The table label, customer and guest job stay empty optionals instead.
  terms.discount_cents = in.OptInt("discountCents").value_or(0);
  terms.tip_cents = in.OptInt("tipCents").value_or(0);
  terms.customer = in.OptRecord("customer", args::ReadCustomerUse);
  terms.guest_job_id = in.OptText("guestJobId");
  return Run(app, in, [&](sql::Db& db) { return pos::BookSale(db, lines, terms); });
}

// The order's id is the only argument, so a call cannot name single lines or a partial amount.
Reply CmdStornoOrder(App& app, args::Reader& in) {
  std::string order_uuid = in.Text("orderUuid");
  return Run(app, in, [&](sql::Db& db) { return pos::BookStorno(db, order_uuid); });
}

Reply CmdPosState(App& app, args::Reader& in) {
  // Uses WithDb instead of Run because the loaded state is still changed before it is turned into
  // JSON.
  return WithDb(app, in, [&](sql::Db& db) -> Reply {
    // The first ten characters of the time are the date, such as "2026-12-18", in UTC rather than
    // local time.
    auto state = pos::LoadPosState(db, UtcNow().substr(0, 10));
    if (!state) return Fail(state.error());
    // The pending number is a sum from several sources. With 4 from LoadPosState, 1 from the
    // shifts and 2 from changed master data, a register with a device token answers 7 and one
    // without answers 5.
    state->pending += sync::UnsyncedShiftCounts(db);
    // Changed master data only waits for an upload on a paired register.
    if (sync::LoadDeviceToken(db, app.secrets)) state->pending += sync::DirtyCounts(db);
    return Answer(pos::ToJson(*state));
  });
}

// The amount and the payments are read independently and not compared here.
Reply CmdSellVoucher(App& app, args::Reader& in) {
  int64_t amount_cents = in.Int("amountCents");
  auto payments = in.List("payments", args::ReadPaymentIn);
  return Run(app, in, [&](sql::Db& db) { return pos::SellVoucher(db, amount_cents, payments); });
}

Reply CmdCheckVoucher(App& app, args::Reader& in) {
  std::string code = in.Text("code");
  return Run(app, in, [&](sql::Db& db) { return voucher::CheckVoucher(db, code); });
}

Reply CmdVoucherList(App& app, args::Reader& in) {
  return Run(app, in, [&](sql::Db& db) { return voucher::ListVouchers(db); });
}

Reply CmdVoidVoucher(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return voucher::VoidVoucher(db, id); });
}

Reply CmdCustomerList(App& app, args::Reader& in) {
  return Run(app, in, [&](sql::Db& db) { return loyalty::LoadCustomers(db); });
}

// Only `id` may be missing. A customer without a phone number still needs the `phone` argument,
// and each save sends a points value along with the contact data.
Reply CmdSaveCustomer(App& app, args::Reader& in) {
  auto id = in.OptText("id");
  std::string name = in.Text("name");
  std::string phone = in.Text("phone");
  std::string email = in.Text("email");
  std::string note = in.Text("note");
  int64_t points = in.Int("loyaltyPoints");
  return Run(app, in, [&](sql::Db& db) {
    return loyalty::UpsertCustomer(db, id, name, phone, email, note, points);
  });
}

Reply CmdDeleteCustomer(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return loyalty::RemoveCustomer(db, id); });
}

}  // namespace wk::lib
