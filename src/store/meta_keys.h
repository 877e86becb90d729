// The keys of the settings store (`sync_meta`), each named once, with its reading rule.
#pragma once
#include <string_view>

namespace wk::meta {

// A text setting; readers take `missing` when the row is absent.
struct Text {
  std::string_view name;
  std::string_view missing = "";
  constexpr operator std::string_view() const { return name; }
};

// A "1"/"0" flag. A default-on flag counts as on unless its value is exactly "0" (so a
// missing row is on); every other flag counts as on only for exactly "1".
struct Flag {
  std::string_view name;
  bool default_on = false;
  constexpr operator std::string_view() const { return name; }
};

// A number stored as decimal text (optional "+" or "-", digits, 64 bits); a value that
// does not parse counts as missing.
struct Number {
  std::string_view name;
  constexpr operator std::string_view() const { return name; }
};

// A piece of state that is either set or not.
struct Key {
  std::string_view name;
  constexpr operator std::string_view() const { return name; }
};

// Business and receipt texts.
inline constexpr Text kVenueName{"venue_name"};
inline constexpr Text kBizAddress{"biz_address"};
inline constexpr Text kBizTaxId{"biz_tax_id"};
inline constexpr Text kReceiptHeader{"receipt_header"};
inline constexpr Text kReceiptFooter{"receipt_footer"};
// "58" selects the narrow paper, anything else the wide one (see db::ReceiptWidthMm).
inline constexpr Text kReceiptWidth{"receipt_width", "80"};

// Payment methods, tables and switches.
inline constexpr Flag kPayCash{"pay_cash", true};
inline constexpr Flag kPayCard{"pay_card", true};
// Clamped to 0..200 by its one reader, master::ReadTableCount.
inline constexpr Number kTableCount{"table_count"};
inline constexpr Flag kKdsEnabled{"kds_enabled"};
inline constexpr Flag kTrainingMode{"training_mode"};
inline constexpr Flag kLoyaltyEnabled{"loyalty_enabled"};
inline constexpr Flag kPinLock{"pin_lock"};

// Printer and logo.
inline constexpr Text kPrinterKind{"printer_kind", "none"};
inline constexpr Text kPrinterTarget{"printer_target"};
inline constexpr Flag kPrinterDrawer{"printer_drawer", true};
// Base64 of the logo's printer raster bytes; missing means no logo.
inline constexpr Key kLogoEscpos{"logo_escpos"};

// Login and shift state.
inline constexpr Key kCurrentStaff{"current_staff"};
inline constexpr Key kCurrentShift{"current_shift"};

// Numbering of receipts and reports.
inline constexpr Key kReceiptPrefix{"receipt_prefix"};
inline constexpr Number kReceiptCounter{"receipt_counter"};
inline constexpr Number kTrainingCounter{"training_counter"};
inline constexpr Number kZCounter{"z_counter"};

// Standalone start and cloud pairing.
inline constexpr Flag kStandalone{"standalone"};
inline constexpr Key kVenueId{"venue_id"};
inline constexpr Key kRegisterId{"register_id"};
inline constexpr Text kRegisterName{"register_name"};
inline constexpr Text kLocationName{"location_name"};
inline constexpr Key kLastPull{"last_pull"};
inline constexpr Key kPullCursor{"pull_cursor"};
// Earlier home of the device token; a value found here moves to the credential store.
inline constexpr Key kDeviceToken{"device_token"};

}  // namespace wk::meta
