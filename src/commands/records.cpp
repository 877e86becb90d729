/*
 * Turns one argument value of a call into a typed record of the module that owns it. Each reader
 * creates a default record, hands ReadRecord a table of field names, required flags and targets,
 * and returns either the filled record or the message, so a half-filled record never leaves it.
 * The command functions pass these readers to List, Record or OptRecord of the argument reader.
 * The tables settle presence and type; rules on meaning, such as a positive quantity, are not
 * checked here.
 */
#include "commands/records.h"

namespace wk::args {

// `l` must exist before the table is built, because Into refers to its members. An optional field
// that is missing leaves the default of TicketLine in place.
Result<pos::TicketLine> ReadTicketLine(const In& v) {
  pos::TicketLine l;
  Status s = ReadRecord(v, "TicketLine",
                        {{"item_id", true, Into(l.item_id)},
                         {"qty", true, Into(l.qty)},
                         {"option_ids", false, Into(l.option_ids)},
                         {"course", false, Into(l.course)}});
  if (!s) return Fail(s.error());
  return l;
}

Result<pos::PaymentIn> ReadPaymentIn(const In& v) {
  pos::PaymentIn p;
  Status s = ReadRecord(v, "PaymentIn",
                        {{"method", true, Into(p.method)},
                         {"amount_cents", true, Into(p.amount_cents)},
                         {"given_cents", false, Into(p.given_cents)},
                         {"voucher_code", false, Into(p.voucher_code)}});
  if (!s) return Fail(s.error());
  return p;
}

Result<pos::CustomerUse> ReadCustomerUse(const In& v) {
  pos::CustomerUse c;
  Status s =
      ReadRecord(v, "CustomerUse",
                 {{"id", true, Into(c.id)}, {"redeem_points", false, Into(c.redeem_points)}});
  if (!s) return Fail(s.error());
  return c;
}

Result<tabs::PaySelection> ReadPaySelection(const In& v) {
  tabs::PaySelection p;
  Status s = ReadRecord(v, "PaySelection",
                        {{"tab_item_id", true, Into(p.tab_item_id)}, {"qty", true, Into(p.qty)}});
  if (!s) return Fail(s.error());
  return p;
}

// Both numbers are taken as sent: no product is formed, and the denomination is not compared with
// a list of coins or notes.
Result<shift::CountLine> ReadCountLine(const In& v) {
  shift::CountLine c;
  Status s = ReadRecord(
      v, "CountLine", {{"denom_cents", true, Into(c.denom_cents)}, {"count", true, Into(c.count)}});
  if (!s) return Fail(s.error());
  return c;
}

// `name` is required but `item_id` is not, so a job may hold an item that is known only by its
// name.
Result<jobs::JobItemIn> ReadJobItemIn(const In& v) {
  jobs::JobItemIn item;
  Status s = ReadRecord(v, "JobItemIn",
                        {{"item_id", false, Into(item.item_id)},
                         {"name", true, Into(item.name)},
                         {"qty", true, Into(item.qty)}});
  if (!s) return Fail(s.error());
  return item;
}

Result<jobs::JobIn> ReadJobIn(const In& v) {
  jobs::JobIn job;
  // A hand-written target for the `items` field, used in the table below where the other fields
  // use Into. It fills `job` through the captured reference.
  auto items = [&job](const In& list) -> Status {
    if (!list.is_array()) return Fail(InvalidType(list, "a sequence"));
    // Starting from an empty list means that a second run would replace the items rather than
    // append to them.
    job.items.clear();
    for (const auto& e : list) {
      auto item = ReadJobItemIn(e);
      // The first faulty item ends the reading. Items before it are already in `job`, but the
      // failure makes ReadJobIn drop the whole record.
      if (!item) return Fail(item.error());
      job.items.push_back(std::move(*item));
    }
    return Ok();
  };
  // `items` must be present, yet an empty array passes: the loop does not run and the job has no
  // items.
  Status s = ReadRecord(v, "JobIn",
                        {{"id", true, Into(job.id)},
                         {"kind", true, Into(job.kind)},
                         {"contact_name", false, Into(job.contact_name)},
                         {"contact_phone", false, Into(job.contact_phone)},
                         {"address", false, Into(job.address)},
                         {"wished_time", false, Into(job.wished_time)},
                         {"note", false, Into(job.note)},
                         {"kiosk_no", false, Into(job.kiosk_no)},
                         {"dine_in", false, Into(job.dine_in)},
                         {"items", true, items}});
  if (!s) return Fail(s.error());
  return job;
}

// `kds_urls` and `kds_running` are optional though CmdGetSettings computes them afresh, so a
// caller can send the record back with or without them. The other optional fields also keep their
// defaults when left out.
Result<master::Settings> ReadSettings(const In& v) {
  master::Settings s;
  std::vector<Field> fields = {
      {"venue_name", true, Into(s.venue_name)},
      {"biz_address", true, Into(s.biz_address)},
      {"biz_tax_id", true, Into(s.biz_tax_id)},
      {"receipt_header", true, Into(s.receipt_header)},
      {"receipt_footer", true, Into(s.receipt_footer)},
      {"receipt_width", true, Into(s.receipt_width)},
      {"pay_cash", true, Into(s.pay_cash)},
      {"pay_card", true, Into(s.pay_card)},
      {"table_count", true, Into(s.table_count)},
      {"kds_enabled", true, Into(s.kds_enabled)},
      {"kds_urls", false, Into(s.kds_urls)},
      {"kds_running", false, Into(s.kds_running)},
      {"training_mode", true, Into(s.training_mode)},
      {"loyalty_enabled", false, Into(s.loyalty_enabled)},
      {"logo_set", false, Into(s.logo_set)},
      {"pin_lock", true, Into(s.pin_lock)},
  };
  if (Status st = ReadRecord(v, "Settings", fields); !st) return Fail(st.error());
  return s;
}

}  // namespace wk::args
