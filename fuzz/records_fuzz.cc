// Any file bytes opened as a database, then a script of record operations:
// moves, Record, AddNew, Field, Update. Whatever the header claims, no
// operation reads or writes outside the file's records or crashes: the header
// bytes never change, a file only ever grows by one whole record per Update,
// the cursor stays on a record, and every failure is one of the object's
// errors or a value conversion's.
//
// Input: byte 0 is the script length k (mod 64), bytes 1..k the script, the
// rest the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tessel/error.hpp"
#include "tessel/tessel.hpp"
#include "host/mem_env.hpp"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool Allowed(int32_t number) {
  switch (number) {
    case 6:    // overflow (a conversion, a record number beyond 32 bits)
    case 13:   // type mismatch (a conversion)
    case 59:   // bad record length (a layout without room for records)
    case 94:   // invalid use of null (a conversion)
    case 210:  // invalid record number
    case 240:  // invalid field name
    case 300:  // invalid field index
    case 310:  // invalid field information
      return true;
    default:
      return false;
  }
}

tessel::Variant ValueOf(uint8_t b) {
  switch (b % 10) {
    case 0: return tessel::Variant(int16_t{5});
    case 1: return tessel::Variant("x");
    case 2: return tessel::Variant("  ab ");
    case 3: return tessel::Variant(1.5);
    case 4: return tessel::Variant::Date(3.25);
    case 5: return tessel::Variant();
    case 6: return tessel::Variant::Null();
    case 7: return tessel::Variant("12");
    case 8: return tessel::Variant(int32_t{40000});
    default: return tessel::Variant::Currency(-15000);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t k = std::min<size_t>(data[0] % 64, size - 1);
  const uint8_t* script = data + 1;
  const std::string file(reinterpret_cast<const char*>(data + 1 + k), size - 1 - k);

  tessel::host::MemEnv env;
  env.PutFile("db", file);
  tessel::Tessel db(env);
  std::string path = "db";
  try {
    db.OpenDataBase(path);
  } catch (const tessel::Error&) {
    return 0;  // the open's own fuzz target covers failed opens
  }
  const int16_t n = db.FieldCount();
  const size_t header = 2 + 29 * static_cast<size_t>(n);
  int64_t recordLen = 0;
  for (int16_t i = 1; i <= n; ++i) {
    int16_t index = i;
    const int16_t type = db.FieldType(index);
    const int16_t length = db.FieldLength(index);
    if (type == 3) recordLen += 2;
    if (type == 4 || type == 6) recordLen += 4;
    if (type == 5 || type == 7 || type == 8) recordLen += 8;
    if (type == 10) recordLen += length;
  }

  for (size_t s = 0; s < k; ++s) {
    const uint8_t op = script[s];
    const std::string before = env.Contents("db").value();
    try {
      switch (op % 10) {
        case 0: db.MoveFirst(); break;
        case 1: db.MoveLast(); break;
        case 2: db.MoveNext(); break;
        case 3: db.MovePrevious(); break;
        case 4: {
          int32_t r = op >> 4;
          db.put_Record(r);
          break;
        }
        case 5: db.AddNew(); break;
        case 6: {
          tessel::Variant value = ValueOf(op >> 4);
          db.put_Field(tessel::Variant(static_cast<int16_t>(1 + (op >> 5) % 4)), value);
          break;
        }
        case 7: (void)db.get_Field(tessel::Variant(static_cast<int16_t>(1 + (op >> 4) % 4))); break;
        case 8: db.Update(); break;
        default: {
          const int32_t record = db.get_Record();
          const int64_t length = static_cast<int64_t>(env.Contents("db")->size());
          Require(recordLen >= 1);
          const int64_t count = (length - static_cast<int64_t>(header)) / recordLen;
          Require(record >= 1 && record <= std::max<int64_t>(count, 0) + 1);
          break;
        }
      }
    } catch (const tessel::Error& e) {
      if (!Allowed(e.number())) fprintf(stderr, "error %d %s op %d\n", e.number(), e.description().c_str(), op % 10);
      Require(Allowed(e.number()));
    }
    const std::string after = env.Contents("db").value();
    Require(after.compare(0, std::min(header, before.size()), before, 0,
                          std::min(header, before.size())) == 0);
    Require(after.size() == before.size() ||
            (recordLen >= 1 && after.size() == before.size() + static_cast<size_t>(recordLen)));
  }
  return 0;
}
