// The command functions, one per command; each reads its arguments and runs one operation.
#pragma once
#include "commands/lib.h"

namespace wk::lib {

#define WK_COMMAND(fn) Reply fn(App& app, args::Reader& in)

// Database, settings store and command layer (commands/core.cpp).
WK_COMMAND(CmdAuditList);
WK_COMMAND(CmdBackupDb);
WK_COMMAND(CmdRestoreDb);
WK_COMMAND(CmdStatus);
WK_COMMAND(CmdMenu);
WK_COMMAND(CmdPrintQueueCount);
WK_COMMAND(CmdStaffLogout);

// Menu, staff and settings (commands/menu.cpp).
WK_COMMAND(CmdMasterData);
WK_COMMAND(CmdSaveCategory);
WK_COMMAND(CmdDeleteCategory);
WK_COMMAND(CmdMoveCategory);
WK_COMMAND(CmdSaveItem);
WK_COMMAND(CmdDeleteItem);
WK_COMMAND(CmdMoveItem);
WK_COMMAND(CmdItemOptions);
WK_COMMAND(CmdSaveOptionGroup);
WK_COMMAND(CmdDeleteOptionGroup);
WK_COMMAND(CmdSaveOption);
WK_COMMAND(CmdDeleteOption);
WK_COMMAND(CmdStaffList);
WK_COMMAND(CmdSaveStaff);
WK_COMMAND(CmdDeleteStaff);
WK_COMMAND(CmdStaffLogin);
WK_COMMAND(CmdGetSettings);
WK_COMMAND(CmdSaveSettings);
WK_COMMAND(CmdStartStandalone);
WK_COMMAND(CmdExportMenuCsv);
WK_COMMAND(CmdImportMenuCsv);
// Sales, cancellations, vouchers and customers (commands/sales.cpp).
WK_COMMAND(CmdBookOrder);
WK_COMMAND(CmdCheckVoucher);
WK_COMMAND(CmdCustomerList);
WK_COMMAND(CmdDeleteCustomer);
WK_COMMAND(CmdPosState);
WK_COMMAND(CmdSaveCustomer);
WK_COMMAND(CmdSellVoucher);
WK_COMMAND(CmdStornoOrder);
WK_COMMAND(CmdVoidVoucher);
WK_COMMAND(CmdVoucherList);
// Shifts and cash (commands/shifts.cpp).
WK_COMMAND(CmdCashMovement);
WK_COMMAND(CmdCloseShift);
WK_COMMAND(CmdOpenShift);
WK_COMMAND(CmdShiftState);
WK_COMMAND(CmdXReport);
// Printers, the print queue and the cash drawer (commands/printing.cpp).
WK_COMMAND(CmdGetPrinter);
WK_COMMAND(CmdSetPrinter);
WK_COMMAND(CmdListPrinters);
WK_COMMAND(CmdOpenDrawer);
WK_COMMAND(CmdPrintReceipt);
WK_COMMAND(CmdRetryPrints);
WK_COMMAND(CmdTestPrint);
// Receipt text and logo (commands/receipts.cpp).
WK_COMMAND(CmdReceiptPreview);
WK_COMMAND(CmdSetLogo);
WK_COMMAND(CmdRemoveLogo);
// Inventory and purchasing (commands/inventory.cpp).
WK_COMMAND(CmdListIngredients);
WK_COMMAND(CmdSaveIngredient);
WK_COMMAND(CmdDeleteIngredient);
WK_COMMAND(CmdLowStockCount);
WK_COMMAND(CmdItemRecipe);
WK_COMMAND(CmdSetRecipeLine);
WK_COMMAND(CmdInventoryAdjust);
WK_COMMAND(CmdInventoryJournal);
WK_COMMAND(CmdSuppliersList);
WK_COMMAND(CmdSupplierSave);
WK_COMMAND(CmdSupplierDelete);
WK_COMMAND(CmdOrderProposal);
WK_COMMAND(CmdOrderProposalPrint);

// Tables, tabs, table plan and kitchen display (commands/tables.cpp).
WK_COMMAND(CmdTablesState);
WK_COMMAND(CmdTabDetail);
WK_COMMAND(CmdTabAddRound);
WK_COMMAND(CmdTabRemoveItem);
WK_COMMAND(CmdPayTab);
WK_COMMAND(CmdTableLayoutGet);
WK_COMMAND(CmdTableLayoutSet);
WK_COMMAND(CmdTableLayoutReset);
WK_COMMAND(CmdKdsCallCourse);

// Guest orders, guest jobs, reservations and the driver note (commands/jobs.cpp).
WK_COMMAND(CmdGuestOrdersFetch);
WK_COMMAND(CmdGuestOrderAccept);
WK_COMMAND(CmdGuestOrderAcceptJob);
WK_COMMAND(CmdGuestOrderReject);
WK_COMMAND(CmdGuestJobs);
WK_COMMAND(CmdGuestJobDone);
WK_COMMAND(CmdGuestJobCancel);
WK_COMMAND(CmdJobDriverNotePrint);
WK_COMMAND(CmdReservationsFetch);
WK_COMMAND(CmdReservationAck);

// Cloud sync and pairing (commands/cloud.cpp).
WK_COMMAND(CmdPair);
WK_COMMAND(CmdPushPending);
WK_COMMAND(CmdSyncNow);
WK_COMMAND(CmdUnpair);

#undef WK_COMMAND

}  // namespace wk::lib
