#include "sqlite/table_file.hpp"

#include <algorithm>
#include <cctype>
#include <set>
#include <string_view>

#include "automation/error/error.hpp"
#include "automation/error/runtime_error.hpp"
#include "automation/variant/codepage.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::sql {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::vector<std::string> UniqueColumnNames(const std::vector<std::string>& utf8Names) {
  std::set<std::string> taken;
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

TableFile::TableFile(const std::string& path, host::Env& env) : env_(env), path_(path) {
  if ((env_.Attributes(path) & host::kAttrFolder) != 0) {
    throw NotATable("'" + path + "' is a folder, not a database file");
  }
  const host::Handle h = env_.FreeHandle();
  env_.OpenShared(h, path);
  handle_ = h;
  try {
    const int64_t length = env_.Length(handle_);
    std::byte count[kCountSize];
    if (length < kCountSize + kDescriptorSize ||
        env_.ReadAt(handle_, 0, count) != sizeof count) {
      throw NotATable("'" + path + "' is not a database file: too short for a header");
    }
    const int16_t n = DecodeCount(count);
    if (n < 1 || HeaderLength(n) > length) {
      throw NotATable("'" + path + "' is not a database file: its first bytes announce " +
                      std::to_string(n) + " fields, which do not fit in its " +
                      std::to_string(length) + " bytes");
    }
    Catalogue defs;
    defs.Reset(n);
    std::vector<std::byte> descriptors(static_cast<size_t>(kDescriptorSize) * n);
    env_.ReadAt(handle_, kCountSize, descriptors);
    const HeaderLayout layout = DecodeDescriptors(descriptors, defs);
    headerLength_ = layout.headerLen;
    recordLength_ = layout.recordLen;

    const auto refuse = [&](int i, const std::string& why) {
      throw NotATable("'" + path + "' is not a database file: field " + std::to_string(i) + " " +
                      why);
    };
    std::vector<std::string> names;
    for (int32_t i = 1; i <= n; ++i) {
      const FieldDef& f = defs[i];
      const std::string_view name = TrimSpaces(f.Name);
      if (i == 1 && (name != kDeletedName || f.Type != kTypeInteger)) {
        refuse(i, "is not the Deleted field");
      }
      if (!IsDefinableType(f.Type)) refuse(i, "has type code " + std::to_string(f.Type));
      if (f.Type == kTypeText && f.Length < 1) {
        refuse(i, "is text of width " + std::to_string(f.Length));
      }
      std::string utf8 = Cp1252ToUtf8(name);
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
  } catch (...) {
    env_.Close(handle_);
    handle_ = 0;
    throw;
  }
}

TableFile::~TableFile() {
  if (handle_ == 0) return;
  try {
    env_.Close(handle_);
  } catch (const Error&) {
    // Nothing was written through this handle; there is nothing to lose.
  }
}

int64_t TableFile::CountRecords() {
  const int64_t length = env_.Length(handle_);
  return length > headerLength_ ? (length - headerLength_) / recordLength_ : 0;
}

void TableFile::ReadRecords(int64_t first, size_t n, std::byte* out) {
  if (n == 0) return;
  const int64_t pos = headerLength_ + (first - 1) * int64_t{recordLength_};
  const size_t bytes = n * static_cast<size_t>(recordLength_);
  if (env_.ReadAt(handle_, pos, std::span<std::byte>(out, bytes)) != bytes) {
    // Another opener cut the file: what is missing reads as zeros, which no
    // writer wrote. Report it rather than show it.
    RaiseRuntimeError(RuntimeErrc::kInputPastEndOfFile);
  }
}

}  // namespace tessel::sql
