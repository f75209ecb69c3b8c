// A database object on an in-memory host, opened on a file built byte by
// byte by the test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/tessel.hpp"
#include "engine/records/records_test_util.hpp"
#include "host/mem_env.hpp"

namespace tessel::records_testing {

class RecordsFixture : public ::testing::Test {
 protected:
  // Writes the file and opens it.
  void Open(const std::string& bytes) {
    env_.PutFile(path_, bytes);
    std::string p = path_;
    db_.OpenDataBase(p);
  }
  void OpenCityAge(const std::vector<std::string>& records = {}) {
    std::string bytes = HeaderOf(CityAge());
    for (const std::string& r : records) bytes += r;
    Open(bytes);
  }
  std::string File() const { return env_.Contents(path_).value_or("<no file>"); }

  // Assigns through Field, taking the arguments by value as a client would.
  void Set(Variant whatfield, Variant value) { db_.put_Field(whatfield, value); }
  Variant Get(Variant whatfield) { return db_.get_Field(whatfield); }
  void GoTo(int32_t n) { db_.put_Record(n); }

  host::MemEnv env_;
  Tessel db_{env_};
  std::string path_ = "people.tdb";
};

// The City/Age records used across the tests.
inline std::string Rec(const std::string& city, int16_t age, int16_t deleted = 0) {
  return CityAgeRecord(deleted, city, age);
}

}  // namespace tessel::records_testing
