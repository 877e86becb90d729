// Command functions of sales, cancellations, vouchers and customers.
#include "clock.h"
#include "commands.h"
#include "loyalty.h"
#include "pos.h"
#include "sync.h"
#include "voucher.h"

namespace wk::lib {

// Arguments are read in full before the single test of the reader, so a refused argument means
// WithDb is not called and nothing is booked. The lambda borrows `lines` and `terms` by reference,
// so it must have run by the time this function returns.
Reply CmdBookOrder(App& app, args::Reader& in) {
  auto lines = in.List("lines", pos::ReadTicketLine);
  pos::OrderTerms terms;
  terms.payments = in.List("payments", pos::ReadPaymentIn);
  terms.dine_in = in.Bool("dineIn");
  terms.table_label = in.OptText("tableLabel");
  // An absent discount or tip becomes 0 cents, so BookSale cannot tell "not given" from "none".
  terms.discount_cents = in.OptInt("discountCents").value_or(0);
  terms.tip_cents = in.OptInt("tipCents").value_or(0);
  terms.customer = in.OptRecord("customer", pos::ReadCustomerUse);
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    auto r = pos::BookSale(db, lines, terms);
    if (!r) return Fail(r.error());
    return Answer(pos::ToJson(*r));
  });
}

Reply CmdStornoOrder(App& app, args::Reader& in) {
  std::string order_uuid = in.Text("orderUuid");
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    auto r = pos::BookStorno(db, order_uuid);
    if (!r) return Fail(r.error());
    return Answer(pos::ToJson(*r));
  });
}

Reply CmdPosState(App& app, args::Reader& in) {
  // No argument is read here, yet the reader is still tested, so a call it already refuses never
  // reaches the database.
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    // The first ten characters of the UTC time are its day, not the local one: at 00:30 in a zone
    // two hours ahead of UTC this still passes the previous day.
    auto state = pos::LoadPosState(db, UtcNow().substr(0, 10));
    if (!state) return Fail(state.error());
    // The shift counts are added for every register, paired or not, on top of what LoadPosState
    // put into `pending`. With 2 from there, 1 from shifts and 3 changed master records, a paired
    // register answers 6 and an unpaired one 3.
    state->pending += sync::UnsyncedShiftCounts(db);
    // Changed master data only waits for an upload on a paired register.
    if (sync::LoadDeviceToken(db, app.secrets)) state->pending += sync::DirtyCounts(db);
    return Answer(pos::ToJson(*state));
  });
}

Reply CmdSellVoucher(App& app, args::Reader& in) {
  int64_t amount_cents = in.Int("amountCents");
  auto payments = in.List("payments", pos::ReadPaymentIn);
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    auto r = voucher::SellVoucher(db, amount_cents, payments);
    if (!r) return Fail(r.error());
    return Answer(voucher::ToJson(*r));
  });
}

Reply CmdCheckVoucher(App& app, args::Reader& in) {
  std::string code = in.Text("code");
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    auto r = voucher::CheckVoucher(db, code);
    if (!r) return Fail(r.error());
    return Answer(voucher::ToJson(*r));
  });
}

Reply CmdVoucherList(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return WithDb(app, [](sql::Db& db) -> Reply {
    auto r = voucher::ListVouchers(db);
    if (!r) return Fail(r.error());
    return Answer(JsonList(*r));
  });
}

Reply CmdVoidVoucher(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    // Voiding has no record to hand back: a failure carries the error text, success answers null.
    if (Status s = voucher::VoidVoucher(db, id); !s) return Fail(s.error());
    return AnswerNull();
  });
}

Reply CmdCustomerList(App& app, args::Reader& in) {
  if (!in) return in.Refusal();
  return WithDb(app, [](sql::Db& db) -> Reply {
    auto r = loyalty::LoadCustomers(db);
    if (!r) return Fail(r.error());
    return Answer(JsonList(*r));
  });
}

Reply CmdSaveCustomer(App& app, args::Reader& in) {
  // The id alone is read as optional. Without one UpsertCustomer gets an empty optional, not an
  // empty string, so the two cases stay apart.
  auto id = in.OptText("id");
  std::string name = in.Text("name");
  std::string phone = in.Text("phone");
  std::string email = in.Text("email");
  std::string note = in.Text("note");
  int64_t points = in.Int("loyaltyPoints");
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    auto r = loyalty::UpsertCustomer(db, id, name, phone, email, note, points);
    if (!r) return Fail(r.error());
    // The upsert's result is answered as it is, with no ToJson step in between as the sale and
    // voucher commands have.
    return Answer(*r);
  });
}

Reply CmdDeleteCustomer(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  if (!in) return in.Refusal();
  return WithDb(app, [&](sql::Db& db) -> Reply {
    if (Status s = loyalty::RemoveCustomer(db, id); !s) return Fail(s.error());
    return AnswerNull();
  });
}

}  // namespace wk::lib
