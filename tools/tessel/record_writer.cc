#include "tools/tessel/record_writer.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/text_form.hpp"
#include "base/codepage.hpp"
#include "base/coding.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/records/field_codec.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/machine_text.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// The most columns a date takes under `locale`: two-digit month and day, a
// four-digit year, a two-digit hour and the longer of the designators.
int WidestDate(const Locale& locale) {
  int widest = 0;
  for (int hour : {10, 22}) {
    std::string text;  // 28 December 9999 at hh:59:59, code page 1252: a column a byte
    AppendDate(text, 2958462.0 + (hour * 3600 + 59 * 60 + 59) / 86400.0, locale);
    widest = std::max(widest, static_cast<int>(text.size()));
  }
  return widest;
}

// Display widths of the table's columns for the fixed-size types: each
// holds the widest value of its type ("-922337203685477.5808",
// "-1.79769313486232E+308").
int ColumnWidth(const FieldInfo& f, const Locale& locale) {
  int width = 0;
  switch (f.type) {
    case kTypeInteger: width = 6; break;
    case kTypeLong: width = 11; break;
    case kTypeCurrency: width = 21; break;
    case kTypeSingle: width = 13; break;
    case kTypeDouble: width = 22; break;
    case kTypeDate: width = WidestDate(locale); break;
    case kTypeText: width = std::max<int>(f.length, 1); break;
    default: width = 1; break;
  }
  return std::max(width, DisplayWidth(f.name));
}

bool RightAligned(int16_t type) { return IsNumericType(type); }

template <typename T>
void AppendInteger(std::string& out, T value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, end);
}

// Appends the column separator and `cell` padded to `width` columns of the
// terminal; `columns` is how many the cell takes itself.
void AppendPadded(std::string& line, std::string_view cell, int columns, int width, bool right) {
  const size_t fill = width > columns ? static_cast<size_t>(width - columns) : 0;
  line.append("  ");
  if (right) line.append(fill, ' ');
  line.append(cell);
  if (!right) line.append(fill, ' ');
}

// The columns a UTF-8 text takes: one a character.
int Utf8Columns(std::string_view utf8) {
  int chars = static_cast<int>(utf8.size());
  for (unsigned char c : utf8) chars -= (c & 0xC0) == 0x80;
  return chars;
}

constexpr uint64_t kEveryByte = 0x0101010101010101;

uint64_t Word(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The stored text without the spaces around it (as a Field read gives it),
// the fill at its end skipped eight bytes at a time: most of a field is fill.
std::string_view StoredText(const FieldInfo& f, const std::byte* src) {
  const char* p = reinterpret_cast<const char*>(src);
  size_t end = static_cast<size_t>(f.size);
  while (end >= 8 && Word(p + end - 8) == ' ' * kEveryByte) end -= 8;
  while (end > 0 && p[end - 1] == ' ') --end;
  size_t first = 0;
  while (first < end && p[first] == ' ') ++first;
  return {p + first, end - first};
}

// Whether every byte is printable ASCII (0x20 to 0x7E), so that the text
// prints as it is stored, a column a byte; eight bytes at a time.
bool PlainAscii(std::string_view text) {
  const char* p = text.data();
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    const uint64_t w = Word(p + i);
    const uint64_t below = (w - 0x20 * kEveryByte) & ~w;  // high bit: below 0x20 (or >= 0x80)
    const uint64_t del = w ^ (0x7F * kEveryByte);
    const uint64_t isDel = (del - kEveryByte) & ~del;    // high bit: 0x7F (or >= 0x80)
    if (((below | isDel | w) & (0x80 * kEveryByte)) != 0) return false;
  }
  for (; i < text.size(); ++i) {
    if (p[i] < 0x20 || p[i] >= 0x7F) return false;
  }
  return true;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto ch = static_cast<unsigned char>(utf8[i]);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20 || ch == 0x7F) {
          out += fmt::format("\\u{:04x}", ch);
        } else if (ch == 0xC2 && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xE0) == 0x80) {
          // A C1 control (U+0080 to U+009F): escaped, so that no reader's
          // terminal acts on it.
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(utf8[++i]));
        } else {
          out.push_back(static_cast<char>(ch));
        }
    }
  }
  out.push_back('"');
}

}  // namespace

Format ParseFormat(std::string_view name) {
  if (name == "table") return Format::kTable;
  if (name == "csv") return Format::kCsv;
  if (name == "json") return Format::kJson;
  throw CliFailure(fmt::format("unknown format '{}': use table, csv or json", name), 2);
}

void ReportUnformatted(int64_t count) {
  if (count == 0) return;
  fmt::print(stderr,
             "tessel: {} value{} had no text form and {} written as the raw serial or IEEE text\n",
             count, count == 1 ? "" : "s", count == 1 ? "was" : "were");
  ExitStatus::Set(1);
}

RecordWriter::RecordWriter(Output& out, Format format, const SchemaInfo& schema, Forms forms,
                           bool lossless)
    : out_(out),
      format_(format),
      schema_(schema),
      machine_(format != Format::kTable && forms == Forms::kMachine),
      lossless_(lossless),
      locale_(machine_ ? &MachineLocale() : &CurrentLocale()),
      localeAscii_(IsAscii(std::string(1, locale_->decimalSeparator) + locale_->dateSeparator +
                           locale_->timeSeparator + locale_->amDesignator + locale_->pmDesignator)) {
  for (const FieldInfo& f : schema_.fields) {
    widths_.push_back(ColumnWidth(f, *locale_));
    std::string name;
    AppendJsonString(name, ToTerminal(f.name));
    jsonNames_.push_back(name + ": ");
  }
}

RecordWriter::Kind RecordWriter::RealCell(double value, bool single) {
  const Locale& locale = *locale_;
  bool finite = true;
  if (machine_ || lossless_) {
    finite = single ? AppendExactSingle(cell_, static_cast<float>(value), locale)
                    : AppendExactReal(cell_, value, locale);
  } else {
    finite = std::isfinite(value);
    if (single) {
      AppendSingle(cell_, static_cast<float>(value), locale);
    } else {
      AppendDouble(cell_, value, locale);
    }
  }
  if (!finite) {
    ++unformatted_;
    return Kind::kString;
  }
  return machine_ ? Kind::kNumber : Kind::kString;
}

RecordWriter::Kind RecordWriter::DateCell(double serial) {
  // The table leaves the date 0 blank: it is the empty value an empty cell
  // imports as, whose text form would be a time of day alone ("12:00:00 AM").
  if (format_ == Format::kTable && serial == 0.0) return Kind::kString;
  if (machine_) {
    if (AppendIsoDate(cell_, serial)) return Kind::kString;
  } else {
    try {
      AppendDate(cell_, serial, *locale_);
      return Kind::kString;
    } catch (const Error&) {
      cell_.clear();
    }
  }
  // No date: the serial itself, as the digits that read back as it.
  ++unformatted_;
  const bool finite = AppendExactReal(cell_, serial, MachineLocale());
  return finite && format_ == Format::kJson ? Kind::kNumber : Kind::kString;
}

RecordWriter::Kind RecordWriter::Cell(const FieldInfo& f, const std::byte* src) {
  const Kind kind = CellForm(f, src);
  // The locale's forms are code page 1252 (a separator, a designator of the
  // time of day); the output is UTF-8. Text is converted by CellForm itself.
  cellAscii_ = (localeAscii_ && f.type != kTypeText) || IsAscii(cell_);
  if (!cellAscii_ && f.type != kTypeText) cell_ = ToTerminal(cell_);
  return kind;
}

RecordWriter::Kind RecordWriter::CellForm(const FieldInfo& f, const std::byte* src) {
  cell_.clear();
  switch (f.type) {
    case kTypeInteger:
      AppendInteger(cell_, DecodeFixed16(src));
      return Kind::kNumber;
    case kTypeLong:
      AppendInteger(cell_, DecodeFixed32(src));
      return Kind::kNumber;
    case kTypeCurrency:
      AppendCurrency(cell_, DecodeFixed64(src), *locale_);
      return machine_ ? Kind::kNumber : Kind::kString;
    case kTypeSingle: return RealCell(DecodeFloat(src), true);
    case kTypeDouble: return RealCell(DecodeDouble(src), false);
    case kTypeDate: return DateCell(DecodeDouble(src));
    case kTypeText:
      AppendUtf8(cell_, StoredText(f, src));
      return Kind::kString;
    default:
      return Kind::kNull;  // a code that takes no bytes has no value
  }
}

void RecordWriter::Begin() {
  std::string& line = out_.buffer();
  switch (format_) {
    case Format::kTable: {
      const size_t start = line.size();
      line += fmt::format("{:>7}", "#");
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        const std::string& name = schema_.fields[i].name;
        AppendPadded(line, ToDisplay(name), DisplayWidth(name), widths_[i],
                     RightAligned(schema_.fields[i].type));
      }
      line.erase(std::max(start, line.find_last_not_of(' ') + 1));
      line.push_back('\n');
      break;
    }
    case Format::kCsv:
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (i) line.push_back(delimiter_);
        AppendCsvField(line, ToTerminal(schema_.fields[i].name), delimiter_);
      }
      line.push_back('\n');
      break;
    case Format::kJson:
      line.push_back('[');
      break;
  }
}

void RecordWriter::Write(int64_t recordNumber, const std::byte* record) {
  std::string& line = out_.buffer();
  switch (format_) {
    case Format::kTable:
      WriteTableRow(line, recordNumber, record);
      break;
    case Format::kCsv:
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (i) line.push_back(delimiter_);
        const FieldInfo& f = schema_.fields[i];
        Cell(f, record + f.offset);
        AppendCsvField(line, cell_, delimiter_);
      }
      line.push_back('\n');
      break;
    case Format::kJson:
      line += first_ ? "\n  {" : ",\n  {";
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (i) line += ", ";
        line += jsonNames_[i];
        const FieldInfo& f = schema_.fields[i];
        switch (Cell(f, record + f.offset)) {
          case Kind::kNumber: line += cell_; break;
          case Kind::kString: AppendJsonString(line, cell_); break;
          case Kind::kNull: line += "null"; break;
        }
      }
      line.push_back('}');
      break;
  }
  first_ = false;
  out_.Spill();
}

void RecordWriter::Measure(const std::byte* record) {
  if (format_ != Format::kTable) return;
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    const FieldInfo& f = schema_.fields[i];
    if (f.type != kTypeText) continue;
    // A column is at least as wide as its field: only a text holding a
    // byte that is not plain ASCII can print wider.
    const std::string_view raw(reinterpret_cast<const char*>(record + f.offset), static_cast<size_t>(f.size));
    if (PlainAscii(raw)) continue;
    widths_[i] = std::max(widths_[i], DisplayWidth(StoredText(f, record + f.offset)));
  }
}

void RecordWriter::WriteTableRow(std::string& line, int64_t recordNumber, const std::byte* record) {
  const size_t start = line.size();
  char number[24];
  const auto [end, ec] = std::to_chars(number, number + sizeof number, recordNumber);
  const auto digits = static_cast<size_t>(end - number);
  if (digits < 7) line.append(7 - digits, ' ');
  line.append(number, digits);
  for (size_t i = 0; i < schema_.fields.size(); ++i) {
    const FieldInfo& f = schema_.fields[i];
    const std::byte* src = record + f.offset;
    if (f.type == kTypeText) {
      // Plain text as it is stored; any other is converted, with its
      // control bytes escaped.
      const std::string_view stored = StoredText(f, src);
      if (PlainAscii(stored)) {
        AppendPadded(line, stored, static_cast<int>(stored.size()), widths_[i], false);
      } else {
        AppendPadded(line, ToDisplay(stored), DisplayWidth(stored), widths_[i], false);
      }
      continue;
    }
    Cell(f, src);
    const int columns = cellAscii_ ? static_cast<int>(cell_.size()) : Utf8Columns(cell_);
    AppendPadded(line, cell_, columns, widths_[i], RightAligned(f.type));
  }
  line.erase(std::max(start, line.find_last_not_of(' ') + 1));
  line.push_back('\n');
}

void RecordWriter::End() {
  if (format_ == Format::kJson) out_.buffer() += first_ ? "]\n" : "\n]\n";
}

}  // namespace tessel::cli
