#include "commands/lib.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "base/clock.h"
#include "base/task_runner.h"
#include "commands/commands.h"
#include "platform/memory.h"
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
// The arguments end with the run.
Reply RunGuarded(App& app, const Command& cmd, args::In args) {
  try {
    args::Reader in(cmd.name, std::move(args));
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

// The restore replaces a damaged file while no other command runs, so it takes no share
// of the commands' lock itself.
constexpr std::string_view kRestoreCommand = "restore_db";

// Runs one command while the file stays where it is, and notes damage that its answer
// reports: from then on the register waits for a restore.
Reply RunAndNote(App& app, const Command& cmd, args::In args) {
  Reply reply = [&] {
    if (cmd.name == kRestoreCommand) return RunGuarded(app, cmd, std::move(args));
    std::shared_lock<std::shared_mutex> running(app.health->commands());
    return RunGuarded(app, cmd, std::move(args));
  }();
  if (!reply && sql::IsDamageText(reply.error()))
    app.health->NoteDamage(sql::DamageSentence(reply.error()));
  return reply;
}

// A cloud command: its reply (up to 32 MB of text, a value of several times that) has been
// released by the time it answers, and the heap gives that memory back.
Reply RunTask(App& app, const Command& cmd, args::In args) {
  Reply reply = RunAndNote(app, cmd, std::move(args));
  platform::ReturnFreedMemory();
  return reply;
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

void DispatchCommand(App& app, const Command& cmd, args::In args, Done done) {
  if (!cmd.task) {
    done(RunAndNote(app, cmd, std::move(args)));
    return;
  }
  if (!app.tasks) {
    done(RunTask(app, cmd, std::move(args)));
    return;
  }
  app.tasks->Post({[&app, cmd, args = std::move(args), done]() mutable {
                     done(RunTask(app, cmd, std::move(args)));
                   },
                   [done] { done(Fail(kShuttingDownText)); }});
}

bool Dispatch(App& app, std::string_view name, args::In args, Done done) {
  const Command* cmd = FindCommand(name);
  if (!cmd) return false;
  if (auto damage = app.health->Damage(); damage && cmd->name != kRestoreCommand) {
    done(Fail(*damage));
    return true;
  }
  DispatchCommand(app, *cmd, std::move(args), std::move(done));
  return true;
}

namespace {

// The rest of the start, on a database that opened.
void StartOn(App& app, sql::Db& db) {
  // A restore killed half-way left its copy of the backup in the data folder.
  db::RemoveRestoreLeftovers(db::FileName(db));
  if (db::ReadFlag(db, meta::kKdsEnabled) && app.kds) app.kds->Start(app);
  if (app.kept) app.kept->Open(app);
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
  auto path = db::DbPath(app);
  if (!path) return Fail(path.error());
  // A damaged file leaves the register open for the one thing that helps: a restore. What
  // its first bytes show is found before anything opens it, so that the file and the ones
  // beside it reach the restore as they were.
  if (auto damage = db::HeaderDamage(*path)) {
    app.health->NoteDamage(*damage);
    return Ok();
  }
  auto db = db::OpenWithSchema(*path);
  if (db) {
    StartOn(app, *db);
    return Ok();
  }
  if (!sql::IsDamageText(db.error())) return Fail(db.error());
  app.health->NoteDamage(sql::DamageSentence(db.error()));
  return Ok();
}

std::optional<Reply> RestoreAfterDamage(App& app, const std::string& path) {
  DatabaseHealth& health = *app.health;
  std::lock_guard<std::mutex> one_at_a_time(health.restoring());
  if (!health.Damage()) return std::nullopt;
  // Commands that ran when the damage was found end first; new ones are refused.
  std::unique_lock<std::shared_mutex> no_commands(health.commands());
  // Nothing may hold the file when it moves: a connection closed after the move would
  // write into the file aside, and the last one to close would remove a log that by then
  // belongs to the new file.
  if (app.kds) app.kds->Stop();
  if (app.kept) app.kept->Close();
  auto db_path = db::DbPath(app);
  if (!db_path) return Fail(db_path.error());
  auto restored = db::RestoreInsteadOfDamaged(*db_path, path, FileStamp());
  if (!restored) return Fail(restored.error());
  health.Repaired();
  if (auto db = db::OpenWithSchema(app)) StartOn(app, *db);
  return AnswerOf(restored);
}

}  // namespace wk::lib
