// Command functions of the receipt text and the logo.
#include "commands.h"
#include "receipt.h"

namespace wk::lib {

Reply CmdReceiptPreview(App& app, args::Reader& in) {
  std::string order_uuid = in.Text("orderUuid");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto receipt = receipt::LoadReceiptOrder(db, order_uuid);
    if (!receipt) return Fail(receipt.error());
    return receipt::RenderReceipt(*receipt);
  });
}

}  // namespace wk::lib
