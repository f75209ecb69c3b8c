// Choosing a field type for each column of an input from its values, for
// `import --create`: the narrowest type that holds every value, read by the
// machine formats' rules (machine_text.hpp), or with `import --locale` by the
// locale's (numbers with its separators, well grouped; dates in its forms
// too).
//
//   16-bit integer, else 32-bit integer    whole numbers in range
//   currency                                 numbers of at most four decimals,
//                                            when asked for
//   double                                   any other numbers
//   date                                     ISO 8601 dates and times
//   text                                     anything else, as wide as the
//                                            widest value; also digits after
//                                            a leading zero ("01234": a
//                                            postcode keeps its zero)
// Empty cells hold no value and fit every type; a column of none is text of
// width 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "automation/variant/locale.hpp"
#include "tools/tessel/field_types.hpp"

namespace tessel::cli {

class ColumnTypes {
 public:
  // `currency`: numbers of at most four decimals become currency rather
  // than double.
  ColumnTypes(size_t columns, bool currency);
  // Values read by `locale`'s rules. REQUIRES: `locale` is the one in force
  // (CurrentLocale(), by whose rules the variant reads dates) while values
  // are added.
  ColumnTypes(size_t columns, bool currency, const Locale& locale);

  // Makes room for `columns` columns in all, those added holding no value
  // yet (the keys a JSON input names as it goes on).
  void Widen(size_t columns) {
    if (columns > columns_.size()) columns_.resize(columns);
  }

  // One value of column `column` (from 0), in code page 1252.
  void Add(size_t column, std::string_view value);
  // The same for a value given as text (a JSON string): it makes no number
  // column, though it may be a date.
  void AddText(size_t column, std::string_view value);

  // The type chosen for the column so far, under `name`. Throws CliFailure
  // for text wider than a field can be.
  FieldSpec Chosen(size_t column, const std::string& name) const;

 private:
  struct Column {
    bool any = false;
    bool int16 = true;
    bool int32 = true;
    bool number = true;
    bool currency = true;
    bool date = true;
    size_t width = 0;
  };
  std::vector<Column> columns_;
  bool currency_;
  const Locale* locale_ = nullptr;  // the machine formats' rules when null
};

}  // namespace tessel::cli
