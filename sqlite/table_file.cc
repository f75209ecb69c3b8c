/*
 * Opens a database file as a table and builds its column list. The constructor refuses folders and
 * files with a bad header before the record reader is created, then walks the catalogue once and
 * collects names and columns in step. UniqueColumnNames runs last because a free suffix can be
 * chosen only when every name is known.
 */
#include "sqlite/table_file.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "tessel/error.hpp"
#include "base/codepage.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header_check.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::sql {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The character type is unsigned because tolower is undefined for negative values other than
  // EOF, which bytes above 127 could give.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::vector<std::string> UniqueColumnNames(const std::vector<std::string>& utf8Names) {
  std::set<std::string> taken;
  // Names of later columns count too, so a suffix made for an early repeat never takes a name that
  // a later field really has.
  for (const std::string& n : utf8Names) taken.insert(Lower(n));
  std::set<std::string> used;
  std::vector<std::string> out;
  for (const std::string& n : utf8Names) {
    std::string name = n.empty() ? "field" : n;
    if (used.count(Lower(name))) {
      for (int k = 2;; ++k) {
        std::string candidate = name + "_" + std::to_string(k);
        if (!used.count(Lower(candidate)) && !taken.count(Lower(candidate))) {
          name = candidate;
          break;
        }
      }
    }
    used.insert(Lower(name));
    out.push_back(name);
  }
  return out;
}

TableFile::TableFile(const std::string& path, host::Env& env) : path_(path) {
  if ((env.Attributes(path) & host::kAttrFolder) != 0) {
    throw NotATable("'" + path + "' is a folder, not a database file");
  }
  const std::vector<std::string> problems = FileHeaderProblems(env, path);
  if (!problems.empty()) {
    throw NotATable("'" + path + "' is not a database file: " + JoinHeaderProblems(problems));
  }
  file_ = std::make_unique<RecordFile>(env, path);
  const Catalogue& defs = file_->fields();
  std::vector<std::string> names;
  // Catalogue indexes start at 1, so field i lands at position i - 1 of both names and columns_.
  for (int32_t i = 1; i <= defs.highest(); ++i) {
    const FieldDef& f = defs[i];
    std::string utf8 = Cp1252ToUtf8(TrimSpaces(f.Name));
    std::replace(utf8.begin(), utf8.end(), '\0', '_');  // SQL names end at a zero byte
    names.push_back(std::move(utf8));
    Column c;
    c.index = static_cast<int16_t>(i);
    c.type = f.Type;
    c.length = f.Length;
    c.offset = f.Offset;
    c.size = FieldSize(f.Type, f.Length);
    columns_.push_back(std::move(c));
  }
  const std::vector<std::string> unique = UniqueColumnNames(names);
  for (size_t i = 0; i < columns_.size(); ++i) columns_[i].name = unique[i];
}

}  // namespace tessel::sql
