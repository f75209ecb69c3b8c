#include "tools/tessel/type_inference.hpp"

#include <fmt/core.h>

#include <charconv>
#include <limits>
#include <optional>

#include "automation/variant/number_parse.hpp"
#include "base/trim_spaces.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/errors/inexact_text.hpp"
#include "tessel/variant.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/machine_text.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// The widest text field the format holds.
constexpr size_t kMaxTextWidth = 32767;

// A whole number written as digits with one optional sign, or nullopt.
std::optional<int64_t> WholeNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-7" is no number
  }
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Digits after the decimal separator of a plain decimal, or -1 for a number
// the separator does not describe so (an exponent).
int Decimals(std::string_view text, char separator) {
  if (text.find_first_of("eE") != std::string_view::npos) return -1;
  const size_t point = text.find(separator);
  if (point == std::string_view::npos) return 0;
  int digits = 0;
  for (size_t i = point + 1; i < text.size(); ++i) digits += text[i] >= '0' && text[i] <= '9';
  return digits;
}

// Digits after a leading zero ("01234", "-007"): a code such as a postcode
// or a telephone number, whose zeros a number would drop.
bool HasLeadingZero(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

}  // namespace

ColumnTypes::ColumnTypes(size_t columns, bool currency) : columns_(columns), currency_(currency) {}
ColumnTypes::ColumnTypes(size_t columns, bool currency, const Locale& locale)
    : columns_(columns), currency_(currency), locale_(&locale) {}

void ColumnTypes::Add(size_t column, std::string_view given) {
  if (given.empty()) return;
  // A cell is read without the spaces around it ("Ann, 01234"): its type is
  // chosen from what is read. A text field takes the cell as given, spaces
  // and all, so its width does; a cell of spaces alone is a text.
  const std::string_view value = TrimSpaces(given);
  Column& c = columns_.at(column);
  c.any = true;
  c.width = std::max(c.width, given.size());
  if (value.empty() || HasLeadingZero(value)) c.number = c.int16 = c.int32 = false;
  if (value.empty()) c.date = false;
  if (c.int16 || c.int32) {
    const std::optional<int64_t> whole = WholeNumber(value);
    c.int16 = c.int16 && whole && *whole >= std::numeric_limits<int16_t>::min() &&
              *whole <= std::numeric_limits<int16_t>::max();
    c.int32 = c.int32 && whole && *whole >= std::numeric_limits<int32_t>::min() &&
              *whole <= std::numeric_limits<int32_t>::max();
  }
  if (c.number) {
    // A comma is no part of a machine-format number; a locale's number is
    // one its grouping does not misread (inexact_text.hpp).
    std::optional<ParsedNumber> n;
    if (locale_ == nullptr) {
      if (value.find(',') == std::string_view::npos) n = ParseNumber(value, MachineLocale());
    } else if (InexactNumberTextReason(kTypeDouble, value, *locale_).empty()) {
      n = ParseNumber(value, *locale_);
    }
    c.number = n && !n->radix;
    if (c.number && c.currency) {
      const int decimals = Decimals(value, locale_ ? locale_->decimalSeparator : '.');
      c.currency = decimals >= 0 && decimals <= 4 && ToScaledInteger(*n, 4).has_value();
    }
  }
  if (c.date) {
    try {
      c.date = ParseIsoDate(value).has_value();
    } catch (const CliFailure&) {
      c.date = false;
    }
    if (!c.date && locale_ != nullptr) c.date = Variant(std::string(value)).IsDate();
  }
}

void ColumnTypes::AddText(size_t column, std::string_view value) {
  if (value.empty()) return;
  Column& c = columns_.at(column);
  c.number = c.int16 = c.int32 = false;
  Add(column, value);
}

FieldSpec ColumnTypes::Chosen(size_t column, const std::string& name) const {
  const Column& c = columns_.at(column);
  FieldSpec chosenField;
  chosenField.name = name;
  if (!c.any) {
    chosenField.type = kTypeText;
    chosenField.width = 1;
  } else if (c.number && c.int16) {  // the import reads every value back as a number
    chosenField.type = kTypeInteger;
  } else if (c.number && c.int32) {
    chosenField.type = kTypeLong;
  } else if (c.number && c.currency && currency_) {
    chosenField.type = kTypeCurrency;
  } else if (c.number) {
    chosenField.type = kTypeDouble;
  } else if (c.date) {
    chosenField.type = kTypeDate;
  } else {
    if (c.width > kMaxTextWidth) {
      throw CliFailure(fmt::format("column '{}' holds a value of {} characters; a text field holds "
                                   "at most {}",
                                   ToTerminal(name), c.width, kMaxTextWidth));
    }
    chosenField.type = kTypeText;
    chosenField.width = static_cast<int16_t>(c.width);
  }
  return chosenField;
}

}  // namespace tessel::cli
