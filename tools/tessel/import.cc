#include "tools/tessel/import.hpp"

#include <fmt/core.h>
#include <fmt/format.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <unordered_map>

#include "tessel/error.hpp"
#include "base/codepage.hpp"
#include "automation/variant/date_parse.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/number_parse.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header_check.hpp"
#include "engine/errors/db_error.hpp"
#include "engine/errors/inexact_text.hpp"
#include "engine/errors/refused_value.hpp"
#include "tessel/tessel.hpp"
#include "engine/records/record_batch.hpp"
#include "engine/records/temporary_spill.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/records/field_name.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/field_types.hpp"
#include "tools/tessel/json_reader.hpp"
#include "tools/tessel/kept_rows.hpp"
#include "tools/tessel/machine_text.hpp"
#include "tools/tessel/progress.hpp"
#include "tools/tessel/schema_info.hpp"
#include "tools/tessel/signal_guard.hpp"
#include "tools/tessel/terminal_text.hpp"
#include "tools/tessel/type_inference.hpp"

namespace tessel::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Values longer than this are cut in messages.
constexpr size_t kShownValue = 60;


// The input, read once from its start: the file, or standard input for "-"
// (a pipe, a process substitution: nothing is read twice).
class Input {
 public:
  explicit Input(const std::string& path) : path_(path) {
    if (path == "-") return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Refuse(errno);
    if (S_ISDIR(st.st_mode)) Refuse(EISDIR);  // which opens, and then reads as empty
    file_ = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file_) Refuse(errno);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  std::istream& stream() { return file_ ? *file_ : std::cin; }
  // Its size in bytes when it is a regular file, else 0 (a pipe, a terminal).
  int64_t size() const {
    struct stat st {};
    const bool known = path_ == "-" ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path_.c_str(), &st) == 0;
    return known && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  }

 private:
  [[noreturn]] void Refuse(int error) const {
    throw CliFailure(fmt::format("cannot read '{}': {}", path_, std::strerror(error)));
  }

  std::string path_;
  std::unique_ptr<std::ifstream> file_;
};

// A value (code page 1252) for people: control bytes escaped, cut when long.
std::string Shown(std::string_view cell) {
  std::string shown = ToDisplay(cell.substr(0, kShownValue));
  if (cell.size() > kShownValue) shown += "...";
  return shown;
}

// A column of the input and the field it fills.
struct Column {
  std::string name;  // as the header gives it, code page 1252
  int16_t index = 0;
  int16_t type = 0;
  int16_t width = 0;
  bool deleted = false;  // the Deleted field, whose empty cell means "not deleted", no value lost
};

Column ColumnOf(const FieldInfo& f) {
  return {f.name, f.index, f.type, f.length, FieldNameMatches(kDeletedName, f.name)};
}

// Turns the cells of rows into Field assignments, one rule for both passes.
// Fields no column names take their empty value.
class RowLoader {
 public:
  RowLoader(std::vector<Column> columns, const ImportOptions& options,
            std::vector<Column> unnamed = {})
      : columns_(std::move(columns)), unnamed_(std::move(unnamed)), options_(&options) {}

  const std::vector<Column>& columns() const { return columns_; }
  // Why the last ToCodePage() refused.
  const std::string& refusal() const { return refusal_; }
  // Text values loaded so far that had spaces at an end, which the field drops.
  int64_t spacesDropped() const { return spacesDropped_; }
  // Empty cells loaded so far of number or date fields, which hold 0 or the date 0.
  int64_t emptyNumbers() const { return emptyNumbers_; }

  // Assigns the row's values to a new record of db (pending, not written).
  void Load(Tessel& db, std::vector<std::string>& row, int64_t line) {
    if (row.size() != columns_.size()) {
      throw CliFailure(fmt::format("line {}: {} fields where the header has {}", line, row.size(),
                                   columns_.size()));
    }
    db.AddNew();
    for (const Column& col : unnamed_) {
      Variant field(col.index);
      Variant value = EmptyValue(col.type);
      db.put_Field(field, value);
    }
    for (size_t c = 0; c < columns_.size(); ++c) {
      const Column& col = columns_[c];
      const auto fail = [&](const std::string& what) {
        return CliFailure(fmt::format("line {}, field {}, value '{}': {}", line,
                                      ToDisplay(col.name), Shown(row[c]), what));
      };
      std::string& cell = row[c];
      if (col.type == kTypeText && !cell.empty() && (cell.front() == ' ' || cell.back() == ' ')) {
        ++spacesDropped_;
      }
      if (cell.empty() && col.type != kTypeText && !col.deleted) ++emptyNumbers_;
      if (!ToCodePage(cell)) {
        throw CliFailure(fmt::format("line {}, field {}: {}", line, ToDisplay(col.name), refusal_));
      }
      Variant value;
      try {
        value = Convert(col, cell);
      } catch (const CliFailure& e) {
        throw fail(e.what());
      }
      try {
        Variant field(col.index);
        db.put_Field(field, value);
      } catch (const Error& e) {
        std::string why = fmt::format("error {}: {}", e.number(), ToTerminal(e.description()));
        if (col.type == kTypeText && col.width >= 0 && cell.size() > static_cast<size_t>(col.width)) {
          why += fmt::format(" ({} characters; the field holds {})", cell.size(), col.width);
        } else if (IsNumericType(col.type)) {
          const bool number =
              value.type() != VarType::kText ||
              ParseNumber(cell, options_->forms == Forms::kMachine ? MachineLocale() : CurrentLocale()).has_value();
          if (number) {
            why += fmt::format(" (a number outside the field's range, {})", FieldRangeText(col.type));
          } else {
            why += options_->forms == Forms::kMachine
                       ? " (no number: digits with a point for decimals and no grouping)"
                       : " (no number in the locale's forms)";
          }
        } else if (const std::optional<int> year = col.type == kTypeDate && value.isText()
                                                       ? YearBeyondDates(value.text(), CurrentLocale())
                                                       : std::nullopt) {
          why += fmt::format(" (a day of the year {}, outside the field's range, {})", *year,
                             FieldRangeText(kTypeDate));
        } else if (col.type == kTypeDate && !ReadsAsDate(value)) {
          why += options_->forms == Forms::kMachine ? " (no date: give ISO 8601, 2020-01-02 or 2020-01-02T13:45:00)"
                                                    : " (no date in the locale's forms or ISO 8601)";
        }
        throw fail(why);
      }
    }
  }

  // Whether `value` reads as a date by the rules in force.
  static bool ReadsAsDate(const Variant& value) {
    try {
      return value.IsDate();
    } catch (const Error&) {
      return false;
    }
  }

  // Converts a cell to code page 1252 in place; false (with refusal_ set)
  // when the input's encoding gives a character the code page lacks.
  bool ToCodePage(std::string& cell) {
    switch (options_->encoding) {
      case InputEncoding::kCp1252:
        return true;
      case InputEncoding::kLatin1:
        for (char& ch : cell) {
          const auto b = static_cast<unsigned char>(ch);
          if (b < 0x80 || b >= 0xA0) continue;
          // Latin-1's C1 controls: only the five the code page leaves
          // undefined have a byte there.
          const std::optional<unsigned char> mapped = Cp1252ByteOf(b);
          if (!mapped) {
            refusal_ = fmt::format("the Latin-1 character U+{:04X} has no code page 1252 form", b);
            return false;
          }
          ch = static_cast<char>(*mapped);
        }
        return true;
      case InputEncoding::kUtf8: {
        bool ascii = true;
        for (char ch : cell) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        if (ascii) return true;
        TextRefusal why;
        std::optional<std::string> text = Utf8ToCp1252Exact(cell, &why);
        if (!text) {
          refusal_ = DescribeRefusal(why);
          // Most such input is a spreadsheet's code page, which reads as it is.
          if (why.codePoint == kMalformedText) refusal_ += " (if the input is not UTF-8: --encoding cp1252 or latin1)";
          return false;
        }
        cell = std::move(*text);
        return true;
      }
    }
    return true;
  }

 private:
  // The value a cell gives its field: an empty cell is the field's empty
  // value; a date may be ISO 8601; everything else is the Field assignment's
  // own conversion, under the machine formats' rules unless the locale's
  // were asked for.
  Variant Convert(const Column& col, const std::string& cell) const {
    if (cell.empty()) return EmptyValue(col.type);
    if (col.type == kTypeDate) {
      if (const std::optional<double> iso = ParseIsoDate(cell)) return Variant::Date(*iso);
    }
    if (options_->forms == Forms::kMachine && IsNumericType(col.type)) {
      if (cell.find(',') != std::string::npos) {
        throw CliFailure(
            "a comma is no part of a number here: the decimal separator is a point and digits are "
            "not grouped (--locale reads the locale's forms)");
      }
      if (std::optional<Variant> typed = Number(col.type, cell)) return std::move(*typed);
    }
    if (options_->forms == Forms::kLocale && IsNumericType(col.type)) {
      // The locale's forms round as the field assignment does, but a
      // thousands separator out of place ("1,5" read as 15) is no rounding.
      const std::string misread = InexactNumberTextReason(kTypeDouble, cell, CurrentLocale());
      if (!misread.empty()) throw CliFailure(ToDisplay(misread));
    }
    return Variant(cell);
  }

  // A number read once, by the very steps the Field assignment takes from
  // text to the field's type (to the nearest single or double), given as
  // that type, so that the assignment does not read the text again. Nothing
  // for text the assignment would refuse or read some other way: it then
  // gets the text itself, and says why. A whole-number or currency field
  // refuses digits it cannot hold, where the assignment would round them:
  // an import stores what the file says or nothing.
  static std::optional<Variant> Number(int16_t type, const std::string& cell) {
    const std::optional<ParsedNumber> n = ParseNumber(cell, MachineLocale());
    if (!n || n->radix) return std::nullopt;
    // digits x 10^exponent, with no trailing zero in digits.
    const auto decimals = [&] { return n->digits.empty() ? 0 : std::max<int64_t>(0, -n->exponent); };
    switch (type) {
      case kTypeInteger:
      case kTypeLong: {
        if (decimals() > 0) {
          throw CliFailure(
              "not a whole number: the field holds whole numbers only, and the import rounds "
              "nothing (--locale rounds as a field assignment does)");
        }
        const std::optional<int64_t> whole = ToScaledInteger(*n, 0);
        if (!whole || *whole < std::numeric_limits<int32_t>::min() ||
            *whole > std::numeric_limits<int32_t>::max()) {
          return std::nullopt;
        }
        return Variant(static_cast<int32_t>(*whole));
      }
      case kTypeCurrency: {
        if (decimals() > 4) {
          throw CliFailure(
              "more than four decimals: the field holds ten-thousandths, and the import rounds "
              "nothing (--locale rounds as a field assignment does)");
        }
        const std::optional<int64_t> scaled = ToScaledInteger(*n, 4);
        if (!scaled) return std::nullopt;
        return Variant::Currency(*scaled);
      }
      case kTypeSingle: {
        const float f = ToSingle(*n);
        if (!std::isfinite(f)) return std::nullopt;
        return Variant(f);
      }
      case kTypeDouble: {
        const double d = ToDouble(*n);
        if (!std::isfinite(d)) return std::nullopt;
        return Variant(d);
      }
      default:
        return std::nullopt;
    }
  }

  std::vector<Column> columns_;
  std::vector<Column> unnamed_;
  const ImportOptions* options_;
  std::string refusal_;
  int64_t spacesDropped_ = 0;
  int64_t emptyNumbers_ = 0;
};

// Takes the import's records back when the writing pass fails part way.
class AppendRollback {
 public:
  AppendRollback(host::Env& env, const std::string& file, int32_t recordLength)
      : env_(env), recordLength_(recordLength) {
    const host::Handle h = env_.FreeHandle();
    env_.OpenShared(h, file);
    handle_ = h;
    try {
      start_ = env_.Length(handle_);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~AppendRollback() { Close(); }
  AppendRollback(const AppendRollback&) = delete;
  AppendRollback& operator=(const AppendRollback&) = delete;

  // The records of the import that are in the file.
  void Landed(int64_t records) { written_ = records; }

  // Cuts the file back to its length before the import, if it holds nothing
  // but this import's records beyond it. Returns what a person must know.
  std::string TakeBack() noexcept {
    try {
      const int64_t length = env_.Length(handle_);
      if (length == start_ + written_ * recordLength_) {
        if (length == start_) return "nothing was imported";
        env_.Truncate(handle_, start_);
        const int64_t n = (length - start_) / recordLength_;
        return fmt::format("the {} record{} already written {} taken back: nothing was imported",
                           n, n == 1 ? "" : "s", n == 1 ? "was" : "were");
      }
      return fmt::format(
          "{} record{} of this import remain in the file: another writer changed its length "
          "meanwhile, so none were cut away",
          written_, written_ == 1 ? "" : "s");
    } catch (const Error& e) {
      return fmt::format("{} record{} of this import remain in the file: taking them back failed "
                         "with error {}: {}",
                         written_, written_ == 1 ? "" : "s", e.number(), ToTerminal(e.description()));
    } catch (...) {
      return fmt::format("{} record{} of this import remain in the file", written_,
                         written_ == 1 ? "" : "s");
    }
  }

 private:
  void Close() noexcept {
    if (handle_ == 0) return;
    try {
      env_.Close(handle_);
    } catch (...) {
      // Only read and cut through this handle: closing it loses nothing.
    }
    handle_ = 0;
  }

  host::Env& env_;
  int32_t recordLength_;
  host::Handle handle_ = 0;
  int64_t start_ = 0;
  int64_t written_ = 0;
};

// The header row's names, the byte-order mark of a UTF-8 input skipped and
// the spaces around each name ("Name, Age"), which no field name holds.
std::vector<std::string> ReadHeader(CsvReader& reader, RowLoader& converter) {
  std::vector<std::string> header;
  if (!reader.Next(header)) throw CliFailure("the input is empty: a header row must name the fields");
  if (!header.empty() && (header[0].starts_with("\xFF\xFE") || header[0].starts_with("\xFE\xFF"))) {
    throw CliFailure(
        "the input is UTF-16 (its byte-order mark says so): convert it to UTF-8 first, as `iconv -f UTF-16 -t "
        "UTF-8` does");
  }
  if (!header.empty() && header[0].starts_with(kByteOrderMark)) header[0].erase(0, kByteOrderMark.size());
  for (size_t c = 0; c < header.size(); ++c) {
    if (!converter.ToCodePage(header[c])) {
      throw CliFailure(fmt::format("line 1, column {}: {}", c + 1, converter.refusal()));
    }
    header[c] = std::string(TrimSpaces(header[c]));
  }
  return header;
}

// Two columns naming one field (names match in any letter case) would have
// the second's values silently replace the first's.
void RefuseRepeatedNames(const std::vector<std::string>& header) {
  std::unordered_map<std::string, size_t> seen;
  for (size_t c = 0; c < header.size(); ++c) {
    std::string key(TrimSpaces(header[c]));
    for (char& ch : key) ch = UpperCase1252(ch);
    const auto [it, added] = seen.emplace(std::move(key), c);
    if (!added) {
      throw CliFailure(fmt::format("line 1: columns {} and {} both name the field '{}' (names match "
                                   "in any letter case)",
                                   it->second + 1, c + 1, ToDisplay(header[c])));
    }
  }
}

// A header cell of --create may carry its field's type as NAME:TYPE[:WIDTH].
std::optional<FieldSpec> HeaderSpec(const std::string& cell) {
  if (cell.find(':') == std::string::npos) return std::nullopt;
  try {
    return ParseFieldSpec(ToTerminal(cell));
  } catch (const CliFailure&) {
    return std::nullopt;  // a name holding a colon, not a type
  }
}

std::vector<Column> MatchColumns(const std::vector<std::string>& header, const SchemaInfo& schema) {
  std::vector<Column> columns;
  for (const std::string& name : header) {
    Column col;
    for (const FieldInfo& f : schema.fields) {
      if (FieldNameMatches(f.name, name)) {
        col = ColumnOf(f);
        break;
      }
    }
    col.name = name;
    if (col.index == 0) {
      std::vector<std::string> names;
      for (const FieldInfo& f : schema.fields) names.push_back(f.name);
      throw CliFailure(fmt::format("line 1: error 240: Invalid Field Name ('{}' is no field of the "
                                   "file; its fields are {})",
                                   ToDisplay(name), DisplayList(names)));
    }
    columns.push_back(std::move(col));
  }
  return columns;
}

// The fields of the file that no column names.
std::vector<Column> UnnamedFields(const std::vector<Column>& columns, const SchemaInfo& schema) {
  std::vector<Column> unnamed;
  for (const FieldInfo& f : schema.fields) {
    if (!HasStoredForm(f.type)) continue;
    if (std::any_of(columns.begin(), columns.end(), [&](const Column& c) { return c.index == f.index; })) {
      continue;
    }
    unnamed.push_back(ColumnOf(f));
  }
  return unnamed;
}

// The most bytes a valid value of each column can take in the input.
std::vector<size_t> FieldLimits(const std::vector<Column>& columns, InputEncoding encoding) {
  std::vector<size_t> limits;
  for (const Column& c : columns) {
    if (c.type == kTypeText && c.width >= 0) {
      // Every code page 1252 character is at most 3 bytes of UTF-8.
      limits.push_back(static_cast<size_t>(c.width) * (encoding == InputEncoding::kUtf8 ? 3 : 1));
    } else {
      limits.push_back(CsvReader::kDefaultFieldLimit);
    }
  }
  return limits;
}

// The file --create makes: built under a name of its own beside the file
// asked for, and given that name only once every row is in it and on disk,
// so the file appears whole or not at all. Until then a failure, or a
// signal to stop where `onSignal`, removes it again. The name can be
// guessed (and watched): what makes it safe is that the engine makes the
// file by one exclusive create, which never opens what another program put
// at the name, and that only a name this process made is ever removed.
class NewFileBeside {
 public:
  NewFileBeside(host::Env& env, std::string file, bool onSignal)
      : env_(env), file_(std::move(file)), onSignal_(onSignal) {}
  ~NewFileBeside() {
    if (made_ && !named_) {
      try {
        env_.Delete(path_);
      } catch (...) {
        // The failure being reported matters more.
      }
    }
  }
  NewFileBeside(const NewFileBeside&) = delete;
  NewFileBeside& operator=(const NewFileBeside&) = delete;

  // Creates the file of db's definition (StartCreate and AddField done).
  void Create(Tessel& db) {
    for (int attempt = 0;; ++attempt) {
      path_ = fmt::format("{}.tessel-import{}{}", file_, ::getpid(),
                          attempt == 0 ? std::string() : fmt::format("-{}", attempt));
      int16_t overwrite = 0;
      std::string path = path_;
      // The name is ours once created: from then on a signal removes it.
      std::optional<SignalsHeld> held;
      if (onSignal_) held.emplace();
      try {
        db.CreateDataBase(path, overwrite);
      } catch (const Error& e) {
        // Neither of these made a file. Either the name is taken (one left
        // by an import of the same process number that was killed, or any
        // other entry: a folder, a link), or no file can be made beside FILE.
        const bool taken = e.number() == static_cast<int>(DbErrorCode::DatabaseAlreadyExists);
        const bool refused = e.number() == static_cast<int>(DbErrorCode::InvalidDatabaseName);
        if (refused) ExplainPathRefusal(e, Cp1252ToUtf8(file_), host::PathUse::kCreate);
        if ((taken || refused) && attempt < 100) continue;
        // Any other failure came once the file was made (its header's
        // write): what it left there is ours.
        if (!taken && !refused) Own();
        throw;
      }
      Own();
      return;
    }
  }
  const std::string& path() const noexcept { return path_; }

  // Makes the file durable and gives it its name. REQUIRES: nobody holds
  // it open.
  void Name() {
    const host::Handle h = env_.FreeHandle();
    env_.OpenShared(h, path_);
    try {
      env_.Sync(h);
    } catch (...) {
      env_.Close(h);
      throw;
    }
    env_.Close(h);
    try {
      env_.Rename(path_, file_);
    } catch (const host::RenamedNotDurable& e) {
      // The import is done: FILE is there, whole, under its name. Said as a
      // warning, since a failure would have the same command run again,
      // and append every row a second time.
      Named();
      fmt::print(stderr,
                 "tessel: warning: '{}' is in place with every row, but its folder could not be "
                 "synced (error {}: {}): its name may not be on disk yet, and a system crash now "
                 "could lose it\n",
                 ToTerminal(file_), e.number(), ToTerminal(e.description()));
      return;
    } catch (const Error& e) {
      if (e.number() != static_cast<int>(RuntimeErrc::kPathFileAccessError)) {
        throw CliFailure(fmt::format("error {}: {} (giving the new file the name '{}': nothing was "
                                     "imported, and it is removed)",
                                     e.number(), ToTerminal(e.description()), ToTerminal(file_)));
      }
      // A file (or folder) that came meanwhile; else what took the name is
      // no file at all, and may have been there from the start.
      bool appeared = true;
      try {
        (void)env_.Attributes(file_);
      } catch (const Error&) {
        appeared = false;
      }
      throw CliFailure(fmt::format(
          "'{}' {}: it is left as it is, and nothing was imported{}", ToTerminal(file_),
          appeared ? "appeared while the rows were imported" : "is taken by an entry that is no file (a link to nothing?)",
          appeared ? " (the same command now appends to it)" : ""));
    }
    Named();
  }

 private:
  void Own() {
    made_ = true;
    if (onSignal_) removal_.Arm(Cp1252ToUtf8(path_));
  }
  void Named() {
    named_ = true;
    removal_.Disarm();
  }

  host::Env& env_;
  std::string file_;
  bool onSignal_;
  std::string path_;
  bool made_ = false;
  bool named_ = false;
  RemoveOnSignal removal_;
};

// Reads the whole input once: makes the file from the header row (or a JSON
// input's keys, in the order they first appear) and the types the data asks
// for (under its own name, `made`), and keeps every row, its cells in code
// page 1252, for the import. Returns the columns' names, as the fields are
// named (Deleted for a column that fills it), and in `chosen` the fields
// chosen, for people.
std::vector<std::string> CreateFromInput(host::Env& env, NewFileBeside& made, Input& input,
                                         const ImportOptions& options, KeptRows& kept,
                                         std::string& chosen) {
  RowLoader converter({}, options);
  std::optional<CsvReader> csv;
  std::optional<JsonRowReader> json;
  std::vector<std::string> header;
  if (options.json) {
    json.emplace(JsonRowReader::Discovering(input.stream(), CsvReader::kDefaultFieldLimit));
  } else {
    csv.emplace(input.stream(), options.delimiter);
    header = ReadHeader(*csv, converter);
  }
  // A header cell may carry its type as NAME:TYPE[:WIDTH]; --types wins.
  std::vector<std::optional<FieldSpec>> given(header.size());
  for (size_t c = 0; c < header.size(); ++c) {
    if (std::optional<FieldSpec> chosenField = HeaderSpec(header[c])) {
      header[c] = chosenField->name;
      given[c] = std::move(chosenField);
    }
    // A tab in a name is most often a tab-separated input read as CSV.
    const auto control = std::find_if(header[c].begin(), header[c].end(),
                                      [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    if (control != header[c].end()) {
      throw CliFailure(fmt::format("line 1, column {}: the name '{}' holds a control byte{}", c + 1,
                                   ToDisplay(header[c]),
                                   *control == '\t' ? " (a tab: for tab-separated input give --delimiter $'\\t')" : ""));
    }
  }
  // The types given, once the columns are known: before a CSV's rows are
  // read, after a JSON input's.
  const auto giveTypes = [&] {
    given.resize(header.size());
    RefuseRepeatedNames(header);
    for (const std::string& t : options.types) {
      const FieldSpec chosenField = ParseFieldSpec(t);
      const auto column = std::find_if(header.begin(), header.end(), [&](const std::string& name) {
        return FieldNameMatches(name, chosenField.name);
      });
      if (column == header.end()) {
        throw CliFailure(fmt::format("--types: no column '{}'", ToTerminal(chosenField.name)), 2);
      }
      given[static_cast<size_t>(column - header.begin())] = chosenField;
    }
  };
  if (csv) giveTypes();

  ColumnTypes types = options.forms == Forms::kMachine
                          ? ColumnTypes(header.size(), options.currency)
                          : ColumnTypes(header.size(), options.currency, CurrentLocale());
  // Cleared (reset) once the input is read, before anything else is printed.
  std::optional<Progress> progress(std::in_place, "read", input.size(), Progress::Unit::kBytes);
  std::vector<std::string> row;
  int64_t rows = 0;
  while (csv ? csv->Next(row) : json->Next(row)) {
    const int64_t line = csv ? csv->rowLine() : json->rowLine();
    // A blank line is no row where the header names more fields than one;
    // under a header of one it is an empty cell, as a one-column CSV writes
    // one (and sqlite3 reads it).
    if (csv && header.size() > 1 && row.size() == 1 && row[0].empty()) continue;
    if (csv && row.size() != header.size()) {
      throw CliFailure(fmt::format("line {}: {} fields where the header has {}", line, row.size(),
                                   header.size()));
    }
    types.Widen(row.size());  // keys a JSON row names first
    for (size_t c = 0; c < row.size(); ++c) {
      if (!converter.ToCodePage(row[c])) {
        const std::string& name = csv ? header[c] : json->names()[c];
        throw CliFailure(fmt::format("line {}, field {}: {}", line, ToDisplay(name), converter.refusal()));
      }
      // A JSON string is text or a date, never a number ("01234").
      if (json && json->strings()[c]) {
        types.AddText(c, row[c]);
      } else {
        types.Add(c, row[c]);
      }
    }
    kept.Add(line, row);
    if ((++rows & 0x3FF) == 0) progress->Update(csv ? csv->bytesRead() : json->bytesRead());
  }
  progress.reset();
  if (json) {
    header = json->names();
    if (header.empty()) {
      throw CliFailure("the input has no object with a key: --create makes the fields from the keys");
    }
    giveTypes();
  }

  Tessel db(env);
  db.StartCreate();
  for (size_t c = 0; c < header.size(); ++c) {
    // Every file has its Deleted field first: a column of that name fills it.
    if (FieldNameMatches(kDeletedName, header[c])) continue;
    const FieldSpec chosenField = given[c] ? *given[c] : types.Chosen(c, header[c]);
    header[c] = chosenField.name;
    std::string name = chosenField.name;
    int16_t type = chosenField.type, width = chosenField.width;
    try {
      db.AddField(name, type, width);
    } catch (const Error& e) {
      // A header that reads as numbers is most likely a first row of data.
      const bool number = e.number() == static_cast<int>(DbErrorCode::InvalidFieldName) &&
                          Variant(chosenField.name).IsNumeric();
      throw CliFailure(fmt::format("column {} ('{}'): error {}: {}{}", c + 1, ToDisplay(chosenField.name),
                                   e.number(), ToTerminal(e.description()),
                                   number ? " (a field's name is no number: the first row must name the "
                                            "fields, and this one reads as data)"
                                          : ""));
    }
    chosen += fmt::format(" {}:{}", ToDisplay(chosenField.name), FieldTypeName(chosenField.type));
    if (chosenField.type == kTypeText) chosen += fmt::format(":{}", chosenField.width);
  }
  made.Create(db);
  return header;
}

// The rows --create kept, read back as a reader gives them: a JSON row read
// before a key first appeared gets its cell, empty.
class KeptRowReader {
 public:
  KeptRowReader(KeptRows& rows, size_t width) : rows_(rows), width_(width) {}
  bool Next(std::vector<std::string>& row) {
    if (!rows_.Next(row)) return false;
    row.resize(width_);
    return true;
  }
  int64_t rowLine() const noexcept { return rows_.rowLine(); }
  int64_t bytesRead() const noexcept { return rows_.bytesRead(); }

 private:
  KeptRows& rows_;
  size_t width_;
};

// Every row of the input assigned, checked and encoded into `batch`, which
// writes nothing yet, unless `flushAt` (the new file of --create, not yet
// under its name): then each time it keeps that many bytes. Returns the
// number of rows.
template <typename Reader>
int64_t LoadRows(Tessel& db, Reader& reader, RowLoader& loader, int64_t totalBytes,
                 RecordBatch& batch, bool skipBlankLines, size_t flushAt = 0) {
  Progress progress(std::is_same_v<Reader, KeptRowReader> ? "check" : "import", totalBytes,
                    Progress::Unit::kBytes);
  std::vector<std::string> row;
  int64_t records = 0;
  while (reader.Next(row)) {
    if (skipBlankLines && row.size() == 1 && row[0].empty()) continue;
    loader.Load(db, row, reader.rowLine());
    try {
      batch.Add();
    } catch (const SpillFailure&) {
      throw;  // no fault of the row's
    } catch (const Error& e) {
      throw CliFailure(fmt::format("line {}: error {}: {}", reader.rowLine(), e.number(),
                                   ToDisplay(e.description())));
    }
    if (flushAt != 0 && batch.pendingBytes() >= flushAt) batch.Flush();
    ++records;
    if ((records & 0x3FF) == 0) progress.Update(reader.bytesRead());
  }
  return records;
}

// Says what the loader counted, where the caller asked.
void Report(const RowLoader& loader, const ImportOptions& options) {
  if (options.spacesDropped) *options.spacesDropped = loader.spacesDropped();
  if (options.emptyNumbers) *options.emptyNumbers = loader.emptyNumbers();
}

// Reads the whole input into `batch`: every row checked and encoded as
// Update would, nothing written. Returns the number of rows.
int64_t ReadRows(Tessel& db, Input& input, const SchemaInfo& schema,
                 const ImportOptions& options, RecordBatch& batch) {
  std::istream& in = input.stream();
  if (options.json) {
    // Every field may be named by a key; a key absent is an empty value.
    std::vector<Column> columns;
    std::vector<std::string> names;
    for (const FieldInfo& f : schema.fields) {
      if (!HasStoredForm(f.type)) continue;
      columns.push_back(ColumnOf(f));
      names.push_back(f.name);
    }
    const std::vector<size_t> limits = FieldLimits(columns, InputEncoding::kUtf8);
    JsonRowReader reader(in, std::move(names),
                         std::max(CsvReader::kDefaultFieldLimit,
                                  limits.empty() ? 0 : *std::max_element(limits.begin(), limits.end())));
    RowLoader loader(std::move(columns), options);
    const int64_t rows = LoadRows(db, reader, loader, input.size(), batch, /*skipBlankLines=*/false);
    Report(loader, options);
    return rows;
  }
  CsvReader reader(in, options.delimiter);
  RowLoader loader({}, options);
  std::vector<std::string> header = ReadHeader(reader, loader);
  if (options.create) {  // a file that was there already: a header cell's type is no part of its name
    for (std::string& cell : header) {
      if (std::optional<FieldSpec> chosenField = HeaderSpec(cell)) cell = chosenField->name;
    }
  }
  RefuseRepeatedNames(header);
  std::vector<Column> columns = MatchColumns(header, schema);
  std::vector<Column> unnamed = UnnamedFields(columns, schema);
  if (options.unnamedNumbers) {
    for (const Column& c : unnamed) {
      if (c.type != kTypeText && !c.deleted) options.unnamedNumbers->push_back(c.name);
    }
  }
  loader = RowLoader(std::move(columns), options, std::move(unnamed));
  reader.SetFieldLimits(FieldLimits(loader.columns(), options.encoding));
  // A blank line is a row (an empty cell) only under a header of one field.
  const int64_t rows =
      LoadRows(db, reader, loader, input.size(), batch, /*skipBlankLines=*/header.size() > 1);
  Report(loader, options);
  return rows;
}

// The same for the rows --create kept, whose columns are `header`.
int64_t LoadKept(Tessel& db, const std::vector<std::string>& header, KeptRows& kept,
                 const SchemaInfo& schema, const ImportOptions& options, RecordBatch& batch,
                 size_t flushAt) {
  std::vector<Column> columns = MatchColumns(header, schema);
  std::vector<Column> unnamed = UnnamedFields(columns, schema);
  ImportOptions asKept = options;
  asKept.encoding = InputEncoding::kCp1252;  // converted as they were read
  RowLoader loader(std::move(columns), asKept, std::move(unnamed));
  KeptRowReader reader(kept, header.size());
  const int64_t rows = LoadRows(db, reader, loader, kept.bytes(), batch, /*skipBlankLines=*/false, flushAt);
  Report(loader, options);
  return rows;
}

}  // namespace

InputEncoding ParseEncoding(const std::string& name) {
  const auto is = [&](const char* n) { return strcasecmp(name.c_str(), n) == 0; };
  if (is("utf-8") || is("utf8")) return InputEncoding::kUtf8;
  if (is("cp1252") || is("windows-1252")) return InputEncoding::kCp1252;
  if (is("latin1") || is("iso-8859-1")) return InputEncoding::kLatin1;
  throw CliFailure(fmt::format("unknown encoding '{}': use utf-8, cp1252 or latin1", name), 2);
}

int64_t ImportCsv(host::Env& env, const std::string& file, const ImportOptions& options) {
  Input input(options.input);
  // Values are read by the machine formats' rules, whatever the locale,
  // unless the locale's were asked for.
  std::optional<ScopedLocale> rules;
  if (options.forms == Forms::kMachine) rules.emplace(EnUsLocale());

  if (options.json && options.encoding != InputEncoding::kUtf8) {
    throw CliFailure("JSON input is UTF-8: --encoding applies to CSV", 2);
  }
  bool exists = true;
  bool missing = false;  // known not to be there (not merely unreadable)
  try {
    (void)env.Attributes(file);
  } catch (const Error& e) {
    exists = false;
    missing = e.number() == static_cast<int>(RuntimeErrc::kFileNotFound);
  }
  NewFileBeside made(env, file, options.handleSignals);
  const bool created = !exists && options.create;
  KeptRows kept;
  std::vector<std::string> header;  // of the kept rows
  std::string chosen;               // the fields chosen, for people
  if (created) {
    // A folder no file can be made in is told before the input is read (it
    // may be long, or a pipe read only once); the create's own refusal says
    // the same of one that changes meanwhile.
    if (const std::string why = host::PathRefusal(Cp1252ToUtf8(file), host::PathUse::kCreate); !why.empty()) {
      throw CliFailure(fmt::format("cannot make '{}' ({}): nothing was read", ToTerminal(file), why));
    }
    header = CreateFromInput(env, made, input, options, kept, chosen);
  } else if (exists && options.create) {
    // Run again, the same command would double the data without a word.
    fmt::print(stderr, "tessel: '{}' is there already: the rows are appended to it (--create makes only a "
                       "file that is not there)\n",
               ToTerminal(file));
  } else if (missing) {
    throw CliFailure(fmt::format(
        "'{}' does not exist: {}", ToTerminal(file),
        options.json ? "--create makes it from the objects' keys, or make it first with `tessel create`"
                     : "--create makes it from the header row, or make it first with `tessel create`"));
  }
  const std::string& target = created ? made.path() : file;
  // A file that is no database is refused before anything is read of it.
  std::vector<std::string> problems;
  try {
    problems = FileHeaderProblems(env, target);
  } catch (const Error&) {
    // Unreadable here: the open reports it with the object's own error.
  }
  if (!problems.empty()) {
    throw CliFailure(fmt::format("'{}' is not a Tessel database: {}", ToTerminal(file),
                                 JoinHeaderProblems(problems)));
  }
  int64_t records = 0;
  {
    Tessel db(env);
    std::string path = target;
    db.OpenDataBase(path);
    const SchemaInfo schema = ReadSchema(db);
    if (created) {
      // The new file is not under its name yet: its records go there a run
      // at a time as they pass, and the rows read are all TMPDIR holds.
      RecordBatch batch(db);
      try {
        records = LoadKept(db, header, kept, schema, options, batch, options.runBytes);
        batch.Flush();
        db.CloseDataBase();
      } catch (const SpillFailure&) {
        throw;  // says where it failed itself
      } catch (const Error& e) {
        // The rows' own refusals are CliFailures: this is the new file's host.
        throw CliFailure(fmt::format("error {}: {} (writing the new file beside '{}': nothing was "
                                     "imported, and it is removed)",
                                     e.number(), ToTerminal(e.description()), ToTerminal(file)));
      }
    } else {
      TemporarySpill spill;
      RecordBatch batch(db, spill, options.runBytes);
      records = ReadRows(db, input, schema, options, batch);
      // Every row is checked: now the writes, taken back if one fails. A
      // signal to stop waits for their end, and then takes them back too.
      std::optional<SignalsHeld> held;
      if (options.handleSignals) held.emplace();
      AppendRollback rollback(env, file, schema.recordLength);
      try {
        try {
          batch.Flush();
        } catch (...) {
          rollback.Landed(batch.appended());
          throw;
        }
        if (held && held->Came()) {
          rollback.Landed(batch.appended());
          fmt::print(stderr, "tessel: stopped: {}\n", rollback.TakeBack());
          held.reset();  // ends the process as the signal does
        }
      } catch (const CliFailure& e) {
        throw CliFailure(fmt::format("{}; {}", e.what(), rollback.TakeBack()));
      } catch (const Error& e) {
        throw CliFailure(fmt::format("error {}: {}; {}", e.number(), ToTerminal(e.description()),
                                     rollback.TakeBack()));
      }
    }
  }
  if (created) {
    made.Name();
    fmt::print("created {} with fields{}\n", ToDisplay(file), chosen);
    std::fflush(stdout);
  }
  return records;
}

}  // namespace tessel::cli
