#include "tools/tessel/record_writer.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// Display widths of the table's columns for the fixed-size types.
int ColumnWidth(const FieldInfo& f) {
  int width = 0;
  switch (f.type) {
    case kTypeInteger: width = 6; break;
    case kTypeLong: width = 11; break;
    case kTypeCurrency: width = 16; break;
    case kTypeSingle: width = 13; break;
    case kTypeDouble: width = 22; break;
    case kTypeDate: width = 22; break;
    case kTypeText: width = std::max<int>(f.length, 1); break;
    default: width = 1; break;
  }
  return std::max(width, static_cast<int>(f.name.size()));
}

bool RightAligned(int16_t type) { return IsNumericType(type); }

template <typename T>
std::string ShortestDigits(T value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// The text form of a real that reads back as exactly the same value: the
// usual form when it does, else the shortest exact digits with the locale's
// decimal separator.
std::string LosslessRealText(const Variant& v) {
  std::string text = v.ToText();
  const bool exact = v.type() == VarType::kR4 ? Variant(text).ToR4() == v.r4()
                                              : Variant(text).ToR8() == v.r8();
  if (exact || !std::isfinite(v.type() == VarType::kR4 ? v.r4() : v.r8())) return text;
  std::string digits = v.type() == VarType::kR4 ? ShortestDigits(v.r4()) : ShortestDigits(v.r8());
  const char separator = Variant(1.5).ToText()[1];
  std::replace(digits.begin(), digits.end(), '.', separator);
  return digits;
}

std::string CurrencyDecimal(int64_t scaled) {
  const bool negative = scaled < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string out = fmt::format("{}{}", negative ? "-" : "", magnitude / 10000);
  if (uint64_t fraction = magnitude % 10000) {
    std::string digits = fmt::format("{:04}", fraction);
    digits.erase(digits.find_last_not_of('0') + 1);
    out += "." + digits;
  }
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  out.push_back('"');
  for (unsigned char ch : utf8) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (ch < 0x20) {
          out += fmt::format("\\u{:04x}", ch);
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

RecordWriter::RecordWriter(std::ostream& out, Format format, const SchemaInfo& schema,
                           bool lossless)
    : out_(out), format_(format), schema_(schema), lossless_(lossless) {
  for (const FieldInfo& f : schema_.fields) widths_.push_back(ColumnWidth(f));
}

std::string RecordWriter::CellText(size_t field, const Variant& value) const {
  (void)field;
  if (value.isEmpty() || value.isNull()) return {};
  if (lossless_ && (value.type() == VarType::kR4 || value.type() == VarType::kR8)) {
    return LosslessRealText(value);
  }
  return ToTerminal(value.ToText());
}

std::string RecordWriter::JsonValue(const Variant& value) const {
  switch (value.type()) {
    case VarType::kI2: return std::to_string(value.i2());
    case VarType::kI4: return std::to_string(value.i4());
    case VarType::kCy: return CurrencyDecimal(value.cy());
    case VarType::kR4: return std::isfinite(value.r4()) ? ShortestDigits(value.r4()) : "null";
    case VarType::kR8: return std::isfinite(value.r8()) ? ShortestDigits(value.r8()) : "null";
    case VarType::kBool: return value.boolean() ? "true" : "false";
    case VarType::kEmpty:
    case VarType::kNull: return "null";
    case VarType::kDate:
    case VarType::kText: {
      std::string out;
      AppendJsonString(out, ToTerminal(value.ToText()));
      return out;
    }
  }
  return "null";
}

void RecordWriter::Begin() {
  line_.clear();
  switch (format_) {
    case Format::kTable:
      line_ += fmt::format("{:>7}", "#");
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        const std::string name = ToTerminal(schema_.fields[i].name);
        line_ += RightAligned(schema_.fields[i].type) ? fmt::format("  {:>{}}", name, widths_[i])
                                                      : fmt::format("  {:<{}}", name, widths_[i]);
      }
      line_.erase(line_.find_last_not_of(' ') + 1);
      out_ << line_ << '\n';
      break;
    case Format::kCsv:
      for (size_t i = 0; i < schema_.fields.size(); ++i) {
        if (i) line_.push_back(',');
        AppendCsvField(line_, ToTerminal(schema_.fields[i].name));
      }
      out_ << line_ << '\n';
      break;
    case Format::kJson:
      out_ << '[';
      break;
  }
}

void RecordWriter::Write(int64_t recordNumber, const std::vector<Variant>& values) {
  line_.clear();
  switch (format_) {
    case Format::kTable:
      line_ += fmt::format("{:>7}", recordNumber);
      for (size_t i = 0; i < values.size(); ++i) {
        const std::string cell = CellText(i, values[i]);
        line_ += RightAligned(schema_.fields[i].type) ? fmt::format("  {:>{}}", cell, widths_[i])
                                                      : fmt::format("  {:<{}}", cell, widths_[i]);
      }
      line_.erase(line_.find_last_not_of(' ') + 1);
      break;
    case Format::kCsv:
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_.push_back(',');
        AppendCsvField(line_, CellText(i, values[i]));
      }
      break;
    case Format::kJson:
      line_ += first_ ? "\n  {" : ",\n  {";
      for (size_t i = 0; i < values.size(); ++i) {
        if (i) line_ += ", ";
        AppendJsonString(line_, ToTerminal(schema_.fields[i].name));
        line_ += ": " + JsonValue(values[i]);
      }
      line_ += "}";
      out_ << line_;
      first_ = false;
      return;
  }
  out_ << line_ << '\n';
  first_ = false;
}

void RecordWriter::End() {
  if (format_ == Format::kJson) out_ << (first_ ? "]\n" : "\n]\n");
  out_.flush();
}

}  // namespace tessel::cli
