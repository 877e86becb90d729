// Command functions of the receipt text and the logo.
#include "commands/commands.h"
#include "printing/logo.h"
#include "printing/receipt.h"

namespace wk::lib {

Reply CmdReceiptPreview(App& app, args::Reader& in) {
  std::string order_uuid = in.Text("orderUuid");
  // The return type is spelled out because the lambda returns both a Fail and a text, from which
  // no common type could be deduced. The same holds for the logo command.
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    auto receipt = receipt::LoadReceiptOrder(db, order_uuid);
    if (!receipt) return Fail(receipt.error());
    return receipt::RenderReceipt(*receipt);
  });
}

Reply CmdSetLogo(App& app, args::Reader& in) {
  std::string path = in.Text("path");
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    // The size comes from StoreLogo, so the message can only be built after it succeeded. A width
    // of 384 and a height of 120 give "384×120 Punkte" in the answer.
    auto size = logo::StoreLogo(db, path);
    if (!size) return Fail(size.error());
    return "Logo übernommen (" + std::to_string(size->width) + "×" + std::to_string(size->height) +
           " Punkte) — wird schwarz-weiß über dem Bon-Kopf gedruckt.";
  });
}

Reply CmdRemoveLogo(App& app, args::Reader& in) {
  return Run(app, in, [&](sql::Db& db) { return logo::RemoveLogo(db); });
}

}  // namespace wk::lib
