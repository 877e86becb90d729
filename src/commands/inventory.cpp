// Command functions of inventory and purchasing.
#include "inventory/inventory.h"

#include "commands/commands.h"
#include "platform/local_time.h"
#include "printing/printer.h"

namespace wk::lib {

Reply CmdListIngredients(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return inventory::LoadIngredients(db); });
}

// Nothing is checked here: the reader goes to Run along with the operation, carrying any refusal.
// The order of the reads decides which faulty argument is reported, so with both name and unit
// missing the text names name.
Reply CmdSaveIngredient(App& app, args::Reader& in) {
  inventory::IngredientInput ingredient;
  ingredient.id = in.OptText("id");
  ingredient.name = in.Text("name");
  ingredient.unit = in.Text("unit");
  ingredient.pack_size = in.Real("packSize");
  ingredient.pack_price_cents = in.Int("packPriceCents");
  // An absent or null stock reaches the operation as none, distinct from an explicit 0.
  ingredient.stock = in.OptReal("stock");
  ingredient.low_stock = in.OptReal("lowStock");
  ingredient.supplier_id = in.OptText("supplierId");
  ingredient.reorder_target = in.OptReal("reorderTarget");
  return Run(app, in, [&](sql::Db& db) { return inventory::UpsertIngredient(db, ingredient); });
}

// The lambda refers to the local id, so it has to run before this function returns.
Reply CmdDeleteIngredient(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return inventory::RemoveIngredient(db, id); });
}

Reply CmdLowStockCount(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return Result<int64_t>(inventory::CountLowStock(db)); });
}

Reply CmdItemRecipe(App& app, args::Reader& in) {
  std::string item_id = in.Text("itemId");
  return Run(app, in, [&](sql::Db& db) { return inventory::LoadRecipeCost(db, item_id); });
}

// A missing amount is refused, but 0 and negative numbers are passed on as given.
Reply CmdSetRecipeLine(App& app, args::Reader& in) {
  std::string item_id = in.Text("itemId");
  std::string ingredient_id = in.Text("ingredientId");
  double amount = in.Real("amount");
  return Run(app, in, [&](sql::Db& db) {
    return inventory::WriteRecipeLine(db, item_id, ingredient_id, amount);
  });
}

// Kind and the sign of amount are handed over unexamined. The note is required as a key, though it
// may be an empty text; leaving it out refuses the call.
Reply CmdInventoryAdjust(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  std::string kind = in.Text("kind");
  double amount = in.Real("amount");
  std::string note = in.Text("note");
  return Run(app, in,
             [&](sql::Db& db) { return inventory::AdjustStock(db, id, kind, amount, note); });
}

// The 10 is fixed here, so the caller cannot ask for another value.
Reply CmdInventoryJournal(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return inventory::LoadInventoryJournal(db, id, 10); });
}

Reply CmdSuppliersList(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return inventory::LoadSuppliers(db); });
}

// Only the id may be absent or null. The four texts must be present, so a supplier without a phone
// needs "" there, as null is refused too.
Reply CmdSupplierSave(App& app, args::Reader& in) {
  auto id = in.OptText("id");
  std::string name = in.Text("name");
  std::string phone = in.Text("phone");
  std::string email = in.Text("email");
  std::string note = in.Text("note");
  return Run(app, in, [&](sql::Db& db) {
    return inventory::UpsertSupplier(db, id, name, phone, email, note);
  });
}

Reply CmdSupplierDelete(App& app, args::Reader& in) {
  std::string id = in.Text("id");
  return Run(app, in, [&](sql::Db& db) { return inventory::RemoveSupplier(db, id); });
}

Reply CmdOrderProposal(App& app, args::Reader& in) {
  return Run(app, in, [](sql::Db& db) { return inventory::BuildOrderProposal(db); });
}

// An absent or null supplierId goes on as none, while an empty text stays a present value.
Reply CmdOrderProposalPrint(App& app, args::Reader& in) {
  auto supplier_id = in.OptText("supplierId");
  // The return type is spelled out because the two returns differ in type, a failure and the
  // print's result, and could not be deduced as one.
  return Run(app, in, [&](sql::Db& db) -> Result<std::string> {
    // The time is taken when the operation runs, and a failure to build the text returns before
    // anything goes to the printer.
    auto text = inventory::OrderProposalText(db, supplier_id, platform::LocalNowWithOffset());
    if (!text) return Fail(text.error());
    // The print's outcome is the answer; with no printer set up that is the preview note.
    return printer::PrintDocument(db, *text, /*drawer_pulse=*/false,
                                  /*stop_on_none=*/false);
  });
}

}  // namespace wk::lib
