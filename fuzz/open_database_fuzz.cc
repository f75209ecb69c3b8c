// Any bytes at all, opened as a database: OpenDataBase either fails as a
// failed open with no file left held, or gives a catalogue that agrees with
// the header codec, whose layout holds, and whose queries answer. Nothing
// ever reads outside the bytes or crashes. The header check agrees: a file it
// accepts opens, with field 1 Deleted and every type a field type.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "engine/catalogue/header_check.hpp"
#include "engine/catalogue/layout.hpp"
#include "tessel/tessel.hpp"
#include "host/mem_env.hpp"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  tessel::host::MemEnv env;
  env.PutFile("db", bytes);
  const bool accepted = tessel::FileHeaderProblems(env, "db").empty();
  Require(env.OpenCount() == 0);
  tessel::Tessel db(env);
  std::string path = "db";
  try {
    db.OpenDataBase(path);
  } catch (const tessel::Error& e) {
    Require(!accepted);
    Require(e.description() == "Unknown Error Opening Database");
    Require(e.number() == 9 || e.number() == 62);
    Require(e.helpFile().empty());
    Require(env.OpenCount() == 0);
    return 0;
  }

  // The codec's own reading of the same bytes.
  const auto* raw = reinterpret_cast<const std::byte*>(bytes.data());
  const int16_t n = tessel::DecodeCount(raw);
  Require(n >= 1 && size >= static_cast<size_t>(tessel::HeaderLength(n)));
  tessel::Catalogue defs;
  defs.Reset(n);
  const tessel::HeaderLayout layout = tessel::DecodeDescriptors(
      std::span(raw + tessel::kCountSize, static_cast<size_t>(tessel::kDescriptorSize) * n), defs);
  Require(tessel::LayoutHolds(defs, layout.headerLen, layout.recordLen));
  if (accepted) {
    Require(defs[1].Name == tessel::FixedName(tessel::kDeletedName) &&
            defs[1].Type == tessel::kTypeInteger);
    for (const tessel::FieldDef& f : defs) {
      Require(tessel::IsDefinableType(f.Type) && (f.Type != tessel::kTypeText || f.Length >= 1));
    }
    Require(tessel::HeaderProblems(defs, static_cast<int64_t>(size)).empty());
  }

  Require(db.FieldCount() == n);
  for (int16_t i = 1; i <= n; ++i) {
    int16_t index = i;
    Require(db.FieldName(index) == defs[i].Name);
    Require(db.FieldName(index).size() == 25);
    Require(db.FieldType(index) == defs[i].Type);
    Require(db.FieldLength(index) == defs[i].Length);
  }
  try {
    const int16_t count = db.get_RecordCount();
    Require(layout.recordLen != 0);
    Require(count == (static_cast<int64_t>(size) - layout.headerLen) / layout.recordLen);
  } catch (const tessel::Error& e) {
    Require(e.number() == 6 || e.number() == 11);
  }
  return 0;
}
