#include "commands/lib.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "base/clock.h"
#include "base/task_runner.h"
#include "commands/commands.h"
#include "store/backup.h"
#include "store/db.h"
#include "store/settings.h"

namespace wk::lib {
namespace {

// The one list of commands. A command enters it only when its operation works.
constexpr Command kCommands[] = {
    {"audit_list", CmdAuditList, false},
    {"backup_db", CmdBackupDb, false},
    {"book_order", CmdBookOrder, false},
    {"cash_movement", CmdCashMovement, false},
    {"check_voucher", CmdCheckVoucher, false},
    {"close_shift", CmdCloseShift, false},
    {"customer_list", CmdCustomerList, false},
    {"delete_category", CmdDeleteCategory, false},
    {"delete_customer", CmdDeleteCustomer, false},
    {"delete_ingredient", CmdDeleteIngredient, false},
    {"delete_item", CmdDeleteItem, false},
    {"delete_option", CmdDeleteOption, false},
    {"delete_option_group", CmdDeleteOptionGroup, false},
    {"delete_staff", CmdDeleteStaff, false},
    {"export_menu_csv", CmdExportMenuCsv, false},
    {"get_printer", CmdGetPrinter, false},
    {"get_settings", CmdGetSettings, false},
    {"guest_job_cancel", CmdGuestJobCancel, true},
    {"guest_job_done", CmdGuestJobDone, true},
    {"guest_jobs", CmdGuestJobs, false},
    {"guest_order_accept", CmdGuestOrderAccept, true},
    {"guest_order_accept_job", CmdGuestOrderAcceptJob, true},
    {"guest_order_reject", CmdGuestOrderReject, true},
    {"guest_orders_fetch", CmdGuestOrdersFetch, true},
    {"import_menu_csv", CmdImportMenuCsv, false},
    {"inventory_adjust", CmdInventoryAdjust, false},
    {"inventory_journal", CmdInventoryJournal, false},
    {"item_options", CmdItemOptions, false},
    {"item_recipe", CmdItemRecipe, false},
    {"job_driver_note_print", CmdJobDriverNotePrint, false},
    {"kds_call_course", CmdKdsCallCourse, false},
    {"list_ingredients", CmdListIngredients, false},
    {"list_printers", CmdListPrinters, false},
    {"low_stock_count", CmdLowStockCount, false},
    {"master_data", CmdMasterData, false},
    {"menu", CmdMenu, false},
    {"move_category", CmdMoveCategory, false},
    {"move_item", CmdMoveItem, false},
    {"open_drawer", CmdOpenDrawer, false},
    {"open_shift", CmdOpenShift, false},
    {"order_proposal", CmdOrderProposal, false},
    {"order_proposal_print", CmdOrderProposalPrint, false},
    {"pair", CmdPair, true},
    {"pay_tab", CmdPayTab, false},
    {"pos_state", CmdPosState, false},
    {"print_queue_count", CmdPrintQueueCount, false},
    {"print_receipt", CmdPrintReceipt, false},
    {"push_pending", CmdPushPending, true},
    {"receipt_preview", CmdReceiptPreview, false},
    {"remove_logo", CmdRemoveLogo, false},
    {"reservation_ack", CmdReservationAck, true},
    {"reservations_fetch", CmdReservationsFetch, true},
    {"restore_db", CmdRestoreDb, false},
    {"retry_prints", CmdRetryPrints, false},
    {"save_category", CmdSaveCategory, false},
    {"save_customer", CmdSaveCustomer, false},
    {"save_ingredient", CmdSaveIngredient, false},
    {"save_item", CmdSaveItem, false},
    {"save_option", CmdSaveOption, false},
    {"save_option_group", CmdSaveOptionGroup, false},
    {"save_settings", CmdSaveSettings, false},
    {"save_staff", CmdSaveStaff, false},
    {"sell_voucher", CmdSellVoucher, false},
    {"set_logo", CmdSetLogo, false},
    {"set_printer", CmdSetPrinter, false},
    {"set_recipe_line", CmdSetRecipeLine, false},
    {"shift_state", CmdShiftState, false},
    {"staff_list", CmdStaffList, false},
    {"staff_login", CmdStaffLogin, false},
    {"staff_logout", CmdStaffLogout, false},
    {"start_standalone", CmdStartStandalone, false},
    {"status", CmdStatus, false},
    {"storno_order", CmdStornoOrder, false},
    {"supplier_delete", CmdSupplierDelete, false},
    {"supplier_save", CmdSupplierSave, false},
    {"suppliers_list", CmdSuppliersList, false},
    {"sync_now", CmdSyncNow, true},
    {"tab_add_round", CmdTabAddRound, false},
    {"tab_detail", CmdTabDetail, false},
    {"tab_remove_item", CmdTabRemoveItem, false},
    {"table_layout_get", CmdTableLayoutGet, false},
    {"table_layout_reset", CmdTableLayoutReset, false},
    {"table_layout_set", CmdTableLayoutSet, false},
    {"tables_state", CmdTablesState, false},
    {"test_print", CmdTestPrint, false},
    {"unpair", CmdUnpair, false},
    {"void_voucher", CmdVoidVoucher, false},
    {"voucher_list", CmdVoucherList, false},
    {"x_report", CmdXReport, false},
};

constexpr bool SortedAndUnique() {
  for (size_t i = 1; i < std::size(kCommands); ++i)
    if (!(kCommands[i - 1].name < kCommands[i].name)) return false;
  return true;
}
static_assert(SortedAndUnique(), "the command table must be sorted by name, without duplicates");

// Runs one command, turning any library exception into a message so the call is answered.
Reply RunGuarded(App& app, const Command& cmd, const args::In& args) {
  try {
    args::Reader in(cmd.name, args);
    Reply reply = cmd.fn(app, in);
    // The frame answers a refusal before the operation runs; a command without a frame
    // still never answers success to faulty arguments.
    if (!in) return in.Refusal();
    return reply;
  } catch (const std::exception& e) {
    return Fail(std::string("Interner Fehler: ") + e.what());
  } catch (...) {
    return Fail("Interner Fehler.");
  }
}

}  // namespace

std::span<const Command> Commands() { return kCommands; }

const Command* FindCommand(std::string_view name) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), name,
                             [](const Command& c, std::string_view n) { return c.name < n; });
  if (it == std::end(kCommands) || it->name != name) return nullptr;
  return &*it;
}

std::string NotFoundText(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

void DispatchCommand(App& app, const Command& cmd, const args::In& args, Done done) {
  if (!cmd.task) {
    done(RunGuarded(app, cmd, args));
    return;
  }
  if (!app.tasks) {
    done(RunGuarded(app, cmd, args));
    return;
  }
  app.tasks->Post({[&app, cmd, args, done] { done(RunGuarded(app, cmd, args)); },
                   [done] { done(Fail(kShuttingDownText)); }});
}

bool Dispatch(App& app, std::string_view name, const args::In& args, Done done) {
  const Command* cmd = FindCommand(name);
  if (!cmd) return false;
  if (app.damaged && !app.damaged->repaired && cmd->name != "restore_db") {
    done(Fail(app.damaged->message));
    return true;
  }
  DispatchCommand(app, *cmd, args, std::move(done));
  return true;
}

namespace {

// The rest of the start, on a database that opened.
void StartOn(App& app, sql::Db& db) {
  // A restore killed half-way left its copy of the backup in the data folder.
  db::RemoveRestoreLeftovers(db::FileName(db));
  if (db::ReadFlag(db, meta::kKdsEnabled) && app.kds) app.kds->Start(app);
}

// A time for a file name: "20261218T021500Z".
std::string FileStamp() {
  std::string stamp;
  for (char c : UtcNow().substr(0, 19))
    if (c != '-' && c != ':') stamp += c;
  return stamp + "Z";
}

}  // namespace

Result<sql::Db> OpenForCommand(const App& app) { return db::OpenWithSchema(app); }

Status AppSetup(App& app) {
  auto db = db::OpenWithSchema(app);
  if (db) {
    StartOn(app, *db);
    return Ok();
  }
  // A damaged file leaves the register open for the one thing that helps: a restore.
  if (!sql::IsDamageText(db.error())) return Fail(db.error());
  app.damaged = std::make_shared<DamagedStart>();
  app.damaged->message = db.error();
  return Ok();
}

std::optional<Reply> RestoreAfterDamagedStart(App& app, const std::string& path) {
  if (!app.damaged) return std::nullopt;
  std::lock_guard<std::mutex> lock(app.damaged->restoring);
  if (app.damaged->repaired) return std::nullopt;
  auto db_path = db::DbPath(app);
  if (!db_path) return Fail(db_path.error());
  auto restored = db::RestoreInsteadOfDamaged(*db_path, path, FileStamp());
  if (!restored) return Fail(restored.error());
  app.damaged->repaired = true;
  if (auto db = db::OpenWithSchema(app)) StartOn(app, *db);
  return AnswerOf(restored);
}

}  // namespace wk::lib
