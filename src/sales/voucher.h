// Vouchers: sale, lookup, list, blocking, and the ledger of their balance movements.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/result.h"
#include "store/sql.h"

namespace wk::voucher {

struct Voucher {  // one row of `vouchers`
  std::string id;
  std::string code;
  int64_t initial_cents = 0;
  int64_t balance_cents = 0;
  std::string created_at;
  bool voided = false;
};

struct IssuedVoucher {  // a new voucher, before its sale is journaled
  std::string id;
  std::string code;
};

// The code characters: no letters or digits that are easily mistaken for others.
inline constexpr std::string_view kCodeAlphabet = "ACDEFHJKLMNPRTUVWXY34679";

// Eight random bytes as eight code characters (byte modulo 24).
std::string MakeVoucherCode(const std::array<uint8_t, 8>& bytes);
// What the user typed, reduced to ASCII letters and digits, letters upper-cased.
std::string NormalizeVoucherCode(std::string_view typed);

// Checks the amount of a voucher to be sold (1,00 € to 5.000,00 €).
Status CheckSaleAmount(int64_t amount_cents);
// Creates a voucher of `amount_cents` under a free code; inside the sale's transaction.
Result<IssuedVoucher> IssueVoucher(sql::Db& db, int64_t amount_cents);
// Journals the sale of an issued voucher by the order that sold it.
Status RecordVoucherSale(sql::Db& db, const IssuedVoucher& v, int64_t amount_cents,
                         std::string_view order_uuid);
// Looks a voucher up by its code as typed.
Result<Voucher> CheckVoucher(sql::Db& db, std::string_view code);
// The newest 500 vouchers, newest first.
Result<std::vector<Voucher>> ListVouchers(sql::Db& db);
// Blocks a voucher by hand; its balance stays.
Status VoidVoucher(sql::Db& db, std::string_view id);

// Pays `amount_cents` of a sale with a voucher; inside the booking's transaction.
Status RedeemVoucher(sql::Db& db, std::string_view typed_code, int64_t amount_cents,
                     std::string_view order_uuid);
// Gives back what a cancelled sale redeemed and voids the vouchers it sold; inside the
// cancellation's transaction.
Status ReverseOrderVouchers(sql::Db& db, std::string_view cancelled_uuid,
                            std::string_view counter_uuid);
// Net value of vouchers sold in a shift (sales minus voids of its orders).
Result<int64_t> VoucherSalesInShift(sql::Db& db, std::string_view shift_uuid);

Json ToJson(const Voucher& v);

}  // namespace wk::voucher
