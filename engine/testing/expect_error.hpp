// Test helpers shared by the engine's suites: catching the error a call
// raises, and the byte images of small database files.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "engine/catalogue/catalogue.hpp"
#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"
#include "tessel/tessel.hpp"

namespace tessel::testing {

// The error `op` raised, or nothing (a test failure is recorded) when it
// returned normally.
inline std::optional<Error> ErrorFrom(const std::function<void()>& op) {
  try {
    op();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "expected an error, the call returned";
  return std::nullopt;
}

// The record of a catalogue error: source, help file and 2000 + number.
inline ErrorRecord CatalogueError(int32_t number, std::string description) {
  return ErrorRecord{number, "Tessel.AddField", std::move(description), "tessel.Hlp",
                     2000 + number};
}

// The record of a run-time error that passes through: no help file.
inline ErrorRecord HostError(int32_t number, std::string description) {
  return ErrorRecord{number, "Tessel.AddField", std::move(description), "", 0};
}

inline ErrorRecord RecordOf(const std::function<void()>& op) {
  const auto e = ErrorFrom(op);
  return e ? e->record() : ErrorRecord{};
}

struct FieldSpec {
  std::string name;
  int16_t type;
  int16_t length;
};

// The header bytes CreateDataBase writes for these user fields.
inline std::string HeaderOf(std::initializer_list<FieldSpec> fields) {
  Catalogue defs;
  defs.Reset(static_cast<int32_t>(fields.size() ? fields.size() : 1));
  int32_t i = 1;
  for (const FieldSpec& f : fields) {
    defs[i].Name = FixedName(f.name);
    defs[i].Type = f.type;
    defs[i].Length = f.length;
    ++i;
  }
  const auto bytes = EncodeHeader(defs);
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// City (text of 30) and Age (16-bit integer): 89 header bytes, records of 34.
inline std::string CityAgeHeader() { return HeaderOf({{"City", 10, 30}, {"Age", 3, 0}}); }

// Whether db has a database open: DatabaseName answers, or raises 220 and
// nothing else.
inline bool IsOpen(Tessel& db) {
  try {
    db.DatabaseName();
    return true;
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 220);
    return false;
  }
}

}  // namespace tessel::testing
