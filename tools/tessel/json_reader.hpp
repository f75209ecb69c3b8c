// Reading the records of a JSON array of flat objects, as `export --json`
// writes them, one object at a time: the input is never held whole.
//
// Each object's keys name fields (any letter case); its values are strings,
// numbers (taken as their text), true, false or null. A cell is the value's
// text, "" where the object has no such key or null: the field's empty
// value. A nested array or object, a key that names no field, a key given
// twice, and anything that is not JSON are refused with the line.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace tessel::cli {

class JsonRowReader {
 public:
  // `names`: the fields a key may name, code page 1252; a row has one cell
  // per name, in that order. `limit`: the most bytes of one value.
  JsonRowReader(std::istream& in, std::vector<std::string> names, size_t limit);

  // The same over keys not known yet, for `import --create`: a key that
  // names none of `names()` (in any letter case) is added to them, so a
  // later row has a cell more.
  static JsonRowReader Discovering(std::istream& in, size_t limit);

  // The next object's cells (UTF-8), or false after the array's end.
  bool Next(std::vector<std::string>& row);
  // The names known, code page 1252 (all keys seen so far, when discovering).
  const std::vector<std::string>& names() const noexcept { return names_; }
  // Whether each cell of the row read last was a JSON string (not a
  // number, true, false, null, or absent).
  const std::vector<bool>& strings() const noexcept { return strings_; }
  // The line on which the object last read began, from 1.
  int64_t rowLine() const noexcept { return rowLine_; }
  int64_t bytesRead() const noexcept { return consumed_ + static_cast<int64_t>(pos_); }

 private:
  int Get();
  int Peek();
  bool Fill();
  int SkipSpace();  // the next byte that is not white space, not consumed
  [[noreturn]] void Fail(const std::string& what) const;
  void Expect(char c);
  void ReadString(std::string& out, size_t limit);
  void ReadBare(std::string& out);  // a number, true, false or null
  // The field a key names; `hint` (the key's place in its object) is tried
  // first, since objects mostly give their keys in the same order.
  size_t FieldOf(const std::string& keyUtf8, size_t hint);

  std::istream& in_;
  std::vector<std::string> names_;
  size_t limit_;
  std::unique_ptr<char[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t consumed_ = 0;
  int64_t line_ = 1;
  int64_t rowLine_ = 0;
  bool started_ = false;
  bool finished_ = false;
  std::string key_;
  bool discovering_ = false;
  std::vector<bool> strings_;
};

}  // namespace tessel::cli
