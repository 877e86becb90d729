// The menu as a CSV file for spreadsheets: UTF-8 with byte-order mark, CR LF, ";",
// prices with a decimal comma. Numbers are read and written without the C locale.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/clock.h"
#include "base/money.h"
#include "base/text.h"
#include "menu/master.h"
#include "platform/files.h"
#include "platform/uuid.h"
#include "store/db.h"
#include "store/sql.h"

namespace wk::master {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kHeader[] = "Kategorie;Artikel;Preis;Steuersatz;Steuersatz ausser Haus;Verfuegbar";
constexpr std::string_view kEuro = "\xE2\x82\xAC";

// An import reads at most this much: a device or a huge file must not fill the memory.
constexpr size_t kMaxImportBytes = 50u << 20;

// Optional sign, digits with at most one decimal point (at least one digit), optional
// exponent with at least one digit.
bool IsDecimalNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (IsAsciiDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Trim for text that is valid UTF-8 already: most fields start and end with a visible
// ASCII character and need no trip through ICU.
std::string TrimValid(std::string_view s) {
  auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && !IsAsciiSpace(c); };
  if (s.empty() || (plain(s.front()) && plain(s.back()))) return std::string(s);
  return Trim(s);
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Well-formed UTF-8: such text comes out of the decoding unchanged.
bool IsWellFormedUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string LineError(size_t line, std::string_view rest) {
  return "Zeile " + std::to_string(line) + ": " + std::string(rest);
}

// A record that is not shaped like a row, with its text as read: at most its first line.
std::string ShapeError(size_t line_no, std::string_view text) {
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return LineError(line_no, "erwartet mindestens Kategorie;Artikel;Preis — gefunden: „" +
                                std::string(text) + "“");
}

// A name that a spreadsheet would read as a formula (or that begins with the apostrophe
// which keeps such a name text).
bool BeginsLikeAFormula(std::string_view s) {
  return !s.empty() && std::string_view("=+-@\t\r'").find(s[0]) != std::string_view::npos;
}

// A name field as the export wrote it: one apostrophe in front of a formula-like name.
std::string NameOfField(const std::string& field) {
  if (field.size() > 1 && field[0] == '\'' && BeginsLikeAFormula(field.substr(1)))
    return field.substr(1);
  return field;
}

// One row of the file as the import takes it.
struct CsvRow {
  std::string category;
  std::string item;
  SaleTerms terms;
};

Result<CsvRow> ParseRow(size_t line_no, std::string_view line, const std::vector<std::string>& f) {
  if (f.size() < 3) return Fail(ShapeError(line_no, line));
  CsvRow row;
  row.category = NameOfField(f[0]);
  row.item = NameOfField(f[1]);
  if (row.category.empty() || row.item.empty())
    return Fail(LineError(line_no, "Kategorie und Artikel dürfen nicht leer sein."));
  auto price = ParseCsvPrice(f[2]);
  if (!price) return Fail(LineError(line_no, "Preis „" + f[2] + "“ nicht lesbar (z. B. 2,50)."));
  row.terms.price_cents = *price;
  if (f.size() > 3 && !f[3].empty()) {
    auto rate = ParseCsvRate(f[3]);
    if (!rate)
      return Fail(LineError(line_no, "Steuersatz „" + f[3] + "“ nicht lesbar (7 oder 19)."));
    row.terms.tax_rate = *rate;
  }
  if (f.size() > 4 && !f[4].empty()) {
    auto rate = ParseCsvRate(f[4]);
    if (!rate)
      return Fail(LineError(line_no, "Steuersatz außer Haus „" + f[4] + "“ nicht lesbar."));
    row.terms.takeaway_tax_rate = *rate;
  }
  // The item save's own range check: a rate outside 0..100 breaks the VAT breakdown.
  if (auto bad = CheckTaxRates(row.terms)) return Fail(LineError(line_no, *bad));
  if (f.size() > 5) {
    std::string v = IsAscii(f[5]) ? AsciiLower(f[5]) : ToLower(f[5]);
    row.terms.available = !(v == "false" || v == "nein" || v == "0");
  }
  return row;
}

// The key under which the NOCASE collation finds a name: A to Z folded to a to z, and,
// as the collation stops comparing at a NUL byte, the rest after one replaced by the length.
std::string NocaseKey(std::string_view name) {
  size_t nul = name.find('\0');
  std::string key = AsciiLower(name.substr(0, nul));
  if (nul != std::string_view::npos) key += '\0' + std::to_string(name.size());
  return key;
}

// Writes the rows of one import. Its lookups are those of the database, made once per
// name and category and then kept for the rest of the import: inside the import's own
// transaction only its own inserts change the answers, and it keeps them up to date
// (a lookup takes the first match in row order, and every insert comes after the rest).
class MenuWriter {
 public:
  static Result<MenuWriter> Prepare(sql::Db& db) {
    MenuWriter w;
    const std::pair<std::optional<sql::Stmt>*, std::string_view> kStatements[] = {
        {&w.find_category_, "SELECT id FROM categories WHERE name = ?1 COLLATE NOCASE"},
        {&w.next_category_sort_, "SELECT COALESCE(MAX(sort), 0) + 1 FROM categories"},
        {&w.insert_category_,
         "INSERT INTO categories (id, name, sort, updated_at, dirty, made_here) "
         "VALUES (?1, ?2, ?3, ?4, 1, 1)"},
        {&w.category_items_, "SELECT id, name FROM items WHERE category_id = ?1 ORDER BY rowid"},
        {&w.next_item_sort_, "SELECT COALESCE(MAX(sort), 0) + 1 FROM items WHERE category_id = ?1"},
        {&w.insert_item_,
         "INSERT INTO items (id, category_id, name, price_cents, tax_rate, takeaway_tax_rate, "
         "available, sort, updated_at, dirty, made_here) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 1, 1)"},
        {&w.update_item_,
         "UPDATE items SET price_cents = ?1, tax_rate = ?2, takeaway_tax_rate = ?3, "
         "available = ?4, updated_at = ?5, dirty = 1 WHERE id = ?6"},
    };
    for (const auto& [slot, text] : kStatements) {
      auto st = sql::Query(db, text);
      if (!st) return Fail(st.error());
      slot->emplace(std::move(*st));
    }
    return w;
  }

  // Writes one row; true when it created the item, false when it updated one.
  Result<bool> Apply(const CsvRow& row) {
    auto category = Category(row.category);
    if (!category) return Fail(category.error());
    auto items = Items(*category);
    if (!items) return Fail(items.error());
    const SaleTerms& t = row.terms;
    auto [known, fresh] = (*items)->by_name.try_emplace(NocaseKey(row.item));
    if (!fresh && known->second) {
      update_item_->Reset();
      update_item_->Bind(1, t.price_cents).Bind(2, t.tax_rate).Bind(3, t.takeaway_tax_rate);
      update_item_->Bind(4, t.available).Bind(5, UtcNow()).Bind(6, *known->second);
      if (Status s = update_item_->Run(); !s) return Fail(s.error());
      return false;
    }
    std::string id = ids_.Next();
    insert_item_->Reset();
    insert_item_->Bind(1, id).Bind(2, *category).Bind(3, row.item).Bind(4, t.price_cents);
    insert_item_->Bind(5, t.tax_rate).Bind(6, t.takeaway_tax_rate).Bind(7, t.available);
    insert_item_->Bind(8, (*items)->next_sort++).Bind(9, UtcNow());
    if (Status s = insert_item_->Run(); !s) return Fail(s.error());
    if (fresh) known->second = id;
    return true;
  }

 private:
  struct CategoryItems {
    // NOCASE key → the id of the first item found under it; none when that item's id
    // is no text, which the lookup cannot use (a new item is made every time).
    std::unordered_map<std::string, std::optional<std::string>> by_name;
    int64_t next_sort = 1;
  };

  // The category's id, found or newly made.
  Result<std::string> Category(const std::string& name) {
    std::string key = NocaseKey(name);
    if (auto it = categories_.find(key); it != categories_.end()) return it->second;
    find_category_->Reset();
    find_category_->Bind(1, name);
    auto row = find_category_->Step();
    if (row && *row && find_category_->IsText(0)) {
      std::string id = find_category_->Text(0);
      categories_.emplace(key, id);
      return id;
    }
    std::string id = ids_.Next();
    if (!next_category_sort_value_) next_category_sort_value_ = NextSort(*next_category_sort_);
    insert_category_->Reset();
    insert_category_->Bind(1, id)
        .Bind(2, name)
        .Bind(3, (*next_category_sort_value_)++)
        .Bind(4, UtcNow());
    if (Status s = insert_category_->Run(); !s) return Fail(s.error());
    // A first match whose id is no text stays first: such a name is looked up anew.
    if (row && !*row) categories_.emplace(key, id);
    return id;
  }

  // The items of a category as the lookup sees them, read on first use.
  Result<CategoryItems*> Items(const std::string& category_id) {
    if (auto known = items_.find(category_id); known != items_.end()) return &known->second;
    CategoryItems items;
    category_items_->Reset();
    category_items_->Bind(1, category_id);
    Status s = sql::EachRow(*category_items_, [&](const sql::Stmt& r) {
      if (!r.IsText(1)) return;  // a name that is no text never equals one
      auto id = r.IsText(0) ? std::optional(r.Text(0)) : std::nullopt;
      items.by_name.try_emplace(NocaseKey(r.Text(1)), std::move(id));
    });
    if (!s) return Fail(s.error());
    items.next_sort = NextSort(*next_item_sort_, category_id);
    return &items_.emplace(category_id, std::move(items)).first->second;
  }

  template <class... A>
  static int64_t NextSort(sql::Stmt& st, const A&... values) {
    st.Reset();
    int i = 0;
    (st.Bind(++i, values), ...);
    auto row = st.Step();
    if (!row || !*row || !st.IsInt(0)) return 1;
    return st.Int(0);
  }

  std::optional<sql::Stmt> find_category_, next_category_sort_, insert_category_;
  std::optional<sql::Stmt> category_items_, next_item_sort_, insert_item_, update_item_;
  std::unordered_map<std::string, std::string> categories_;
  std::optional<int64_t> next_category_sort_value_;
  std::unordered_map<std::string, CategoryItems> items_;
  UuidBatch ids_;
};

// One record of the file: a line, or several when a quoted field holds line ends.
struct CsvRecord {
  std::string_view text;  // without its line end and the carriage returns before it
  size_t first_line = 0;
  size_t lines = 1;
};

// Takes the next record off `rest`. A field that opens with a quote runs on over line
// ends until its closing quote (the export writes names with line breaks that way); a
// quote opened later in a field, or one that never closes, ends at the line's end.
CsvRecord NextRecord(std::string_view& rest, size_t first_line) {
  CsvRecord r;
  r.first_line = first_line;
  bool inside = false;
  bool field_start = true;
  bool spans_lines = false;
  size_t end = 0;
  for (; end < rest.size(); ++end) {
    char c = rest[end];
    if (inside) {
      if (c == '"') {
        if (end + 1 < rest.size() && rest[end + 1] == '"') {
          ++end;
        } else {
          inside = false;
        }
      } else if (c == '\n') {
        if (!spans_lines) break;
        ++r.lines;
      }
      continue;
    }
    if (c == '\n') break;
    if (c == '"') {
      inside = true;
      spans_lines = field_start;
    }
    field_start = c == ';';
  }
  if (end == rest.size() && inside && spans_lines) {
    // Unclosed to the end of the file: the record is its first line alone, and the
    // lines after it are records of their own.
    end = std::min(rest.find('\n'), rest.size());
    r.lines = 1;
  }
  r.text = rest.substr(0, end);
  rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
  while (!r.text.empty() && r.text.back() == '\r') r.text.remove_suffix(1);
  return r;
}

// Writes every record of the decoded text; the numbers of new and updated items.
Result<std::pair<size_t, size_t>> ApplyLines(sql::Db& db, std::string_view rest) {
  auto writer = MenuWriter::Prepare(db);
  if (!writer) return Fail(writer.error());
  size_t created = 0;
  size_t updated = 0;
  size_t line_no = 1;
  for (bool more = true; more;) {
    more = rest.find('\n') != std::string_view::npos;
    CsvRecord record = NextRecord(rest, line_no);
    line_no += record.lines;
    if (TrimValid(record.text).empty()) continue;
    auto fields = SplitCsvLine(record.text);
    if (record.first_line == 1 && AsciiLower(fields[0]) == "kategorie") continue;
    auto row = ParseRow(record.first_line, record.text, fields);
    if (!row) return Fail(row.error());
    auto made = writer->Apply(*row);
    if (!made) return Fail(made.error());
    ++(*made ? created : updated);
  }
  return std::pair{created, updated};
}

}  // namespace

std::string CsvField(std::string_view s) {
  // A spreadsheet runs a cell that begins like a formula; one apostrophe in front keeps
  // it text, and the import takes it off again.
  bool formula = BeginsLikeAFormula(s);
  if (!formula && s.find_first_of(";\"\n") == std::string_view::npos) return std::string(s);
  std::string out = formula ? "\"'" : "\"";
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields;
  std::string cur;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c != '"') {
        cur.push_back(c);
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        cur.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ';') {
      fields.push_back(TrimValid(cur));
      cur.clear();
    } else if (c == '"') {
      quoted = true;
    } else {
      cur.push_back(c);
    }
  }
  fields.push_back(TrimValid(cur));
  return fields;
}

std::optional<int64_t> ParseCsvPrice(std::string_view field) {
  std::string s;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field.substr(i, kEuro.size()) == kEuro) {
      i += kEuro.size() - 1;
    } else if (field[i] == ',') {
      s.push_back('.');
    } else if (field[i] != ' ') {
      s.push_back(field[i]);
    }
  }
  if (!IsDecimalNumber(s)) return std::nullopt;
  // from_chars takes no leading "+".
  std::string_view digits = s;
  if (digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double reads as 0; too large fails the range below anyway.
    size_t e = digits.find_first_of("eE");
    bool tiny = e != std::string_view::npos ? digits[e + 1] == '-'
                                            : digits.find_first_of("123456789") > digits.find('.');
    if (!tiny) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  if (!(value >= 0 && value <= 1000000)) return std::nullopt;
  return static_cast<int64_t>(std::round(value * 100.0));
}

std::optional<int64_t> ParseCsvRate(std::string_view field) {
  while (!field.empty() && field.back() == '%') field.remove_suffix(1);
  std::string s = Trim(field);
  std::string_view v = s;
  // One optional sign, then digits only; from_chars takes no "+".
  size_t first_digit = 0;
  if (!v.empty() && v.front() == '+') {
    v.remove_prefix(1);
  } else if (!v.empty() && v.front() == '-') {
    first_digit = 1;
  }
  if (v.size() <= first_digit || !IsAsciiDigit(v[first_digit])) return std::nullopt;
  int64_t out = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

std::string CsvPrice(int64_t cents) { return FormatCents(cents); }

Result<std::string> WriteMenuCsv(sql::Db& db, const std::string& path) {
  auto menu = LoadMasterData(db);
  if (!menu) return Fail(menu.error());
  std::string out = std::string(kBom) + kHeader + "\r\n";
  size_t count = 0;
  for (const auto& cat : *menu) {
    for (const auto& item : cat.items) {
      const SaleTerms& t = item.terms;
      out += CsvField(cat.name) + ";" + CsvField(item.name) + ";" + CsvPrice(t.price_cents) + ";" +
             std::to_string(t.tax_rate) + ";" +
             (t.takeaway_tax_rate ? std::to_string(*t.takeaway_tax_rate) : "") + ";" +
             (t.available ? "1" : "0") + "\r\n";
      ++count;
    }
  }
  Status s = platform::CheckWriteTarget(path, db::FileName(db));
  if (s) s = platform::WriteFileAtomically(path, out);
  if (!s) return Fail("Datei nicht schreibbar: " + s.error());
  return std::to_string(count) + " Artikel exportiert nach " + path;
}

Result<std::string> ApplyMenuCsv(sql::Db& db, const std::string& path) {
  auto bytes = platform::ReadRegularFile(path, kMaxImportBytes);
  if (!bytes) return Fail("Datei nicht lesbar: " + bytes.error());
  if (bytes->size() > kMaxImportBytes) return Fail("Datei nicht lesbar: größer als 50 MB");
  std::string text = IsWellFormedUtf8(*bytes) ? std::move(*bytes) : ValidUtf8(*bytes);
  size_t start = 0;
  while (text.compare(start, 3, kBom) == 0) start += 3;

  auto tx = sql::Tx::BeginImmediate(db);
  if (!tx) return Fail(tx.error());
  auto counts = ApplyLines(db, std::string_view(text).substr(start));
  if (!counts) return Fail(counts.error());
  auto [created, updated] = *counts;
  if (created + updated == 0) return Fail("Die Datei enthielt keine Artikel.");
  if (Status s = tx->Commit(); !s) return Fail(s.error());
  return std::to_string(created) + " Artikel neu angelegt, " + std::to_string(updated) +
         " aktualisiert.";
}

}  // namespace wk::master
