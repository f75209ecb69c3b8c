// Fuzzes the listings: records of every field type, with any bytes in them
// (NaN and infinite reals, date serials far outside the calendar, control
// bytes in text), written as JSON, CSV and the table. Beyond "no crash, no
// undefined behaviour" it checks that the JSON is well formed, that the CSV
// reads back as one row of every field per record, and that the table holds
// no control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/catalogue/field_def.hpp"
#include "tools/tessel/csv.hpp"
#include "tools/tessel/output.hpp"
#include "tools/tessel/record_writer.hpp"
#include "tools/tessel/schema_info.hpp"

namespace {

using namespace tessel;
using namespace tessel::cli;

void Check(bool ok) {
  if (!ok) std::abort();
}

// A strict reader of the JSON the listing writes: an array of flat objects
// whose values are strings, numbers or null.
class Json {
 public:
  explicit Json(std::string_view s) : s_(s) {}
  bool Document() {
    Space();
    if (!Eat('[')) return false;
    Space();
    if (Eat(']')) return End();
    do {
      Space();
      if (!Object()) return false;
      Space();
    } while (Eat(','));
    return Eat(']') && End();
  }

 private:
  bool End() {
    Space();
    return i_ == s_.size();
  }
  bool Object() {
    if (!Eat('{')) return false;
    Space();
    if (Eat('}')) return true;
    do {
      Space();
      if (!String()) return false;
      Space();
      if (!Eat(':')) return false;
      Space();
      if (!Value()) return false;
      Space();
    } while (Eat(','));
    return Eat('}');
  }
  bool Value() {
    if (i_ < s_.size() && s_[i_] == '"') return String();
    if (s_.substr(i_, 4) == "null") {
      i_ += 4;
      return true;
    }
    return Number();
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i_ >= s_.size()) return false;
        const char e = s_[i_++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k, ++i_) {
            if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_]))) return false;
          }
        } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
          return false;
        }
      }
    }
    return false;
  }
  bool Number() {
    const size_t start = i_;
    Eat('-');
    if (!Digits()) return false;
    if (s_[start + (s_[start] == '-')] == '0' && i_ - start > 1u + (s_[start] == '-')) return false;
    if (Eat('.') && !Digits()) return false;
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    return true;
  }
  bool Digits() {
    const size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ > start;
  }
  bool Eat(char c) {
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n')) ++i_;
  }

  std::string_view s_;
  size_t i_ = 0;
};

SchemaInfo Schema() {
  SchemaInfo schema;
  const struct {
    const char* name;
    int16_t type, length;
  } fields[] = {{"Deleted", kTypeInteger, 0}, {"T", kTypeText, 6},   {"L", kTypeLong, 0},
                {"C", kTypeCurrency, 0},     {"S", kTypeSingle, 0}, {"D", kTypeDouble, 0},
                {"W", kTypeDate, 0},         {"X", 9, 0}};
  int32_t offset = 0;
  int16_t index = 1;
  for (const auto& f : fields) {
    FieldInfo info;
    info.index = index++;
    info.name = f.name;
    info.type = f.type;
    info.length = f.length;
    info.offset = offset;
    info.size = FieldSize(f.type, f.length);
    offset += info.size;
    schema.fields.push_back(info);
  }
  schema.recordLength = offset;
  return schema;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SchemaInfo schema = Schema();
  const auto record = static_cast<size_t>(schema.recordLength);
  const size_t records = std::min<size_t>(size / record, 64);
  if (records == 0) return 0;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);

  for (const Format format : {Format::kJson, Format::kCsv, Format::kTable}) {
    for (const Forms forms : {Forms::kMachine, Forms::kLocale}) {
      Output out("/dev/null");
      RecordWriter writer(out, format, schema, forms, forms == Forms::kLocale);
      writer.Begin();
      for (size_t r = 0; r < records; ++r) writer.Write(static_cast<int64_t>(r + 1), bytes + r * record);
      writer.End();
      const std::string text = out.buffer();
      out.buffer().clear();
      out.Finish();
      switch (format) {
        case Format::kJson:
          Check(Json(text).Document());
          break;
        case Format::kCsv: {
          std::istringstream in(text);
          CsvReader reader(in);
          std::vector<std::string> row;
          size_t rows = 0;
          while (reader.Next(row)) {
            Check(row.size() == schema.fields.size());
            ++rows;
          }
          Check(rows == records + 1);  // the header row too
          break;
        }
        case Format::kTable:
          for (unsigned char c : text) Check(c >= 0x20 || c == '\n');
          Check(text.find("\xC2\x9B") == std::string::npos);  // no C1 control either
          break;
      }
    }
  }
  return 0;
}
