// Test helpers for the record tests: database files built byte by byte,
// independently of the engine's own header writer, so a test can also build
// headers the system never writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/error.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::records_testing {

struct TestField {
  std::string name;
  int16_t type;
  int16_t length = 0;
};

inline void AppendLe(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string Descriptor(const TestField& f) {
  std::string d = f.name;
  d.resize(25, ' ');
  AppendLe(d, static_cast<uint16_t>(f.type), 2);
  AppendLe(d, static_cast<uint16_t>(f.length), 2);
  return d;
}

// The header of a table of these user fields, the Deleted field first.
inline std::string HeaderOf(const std::vector<TestField>& user) {
  std::string h;
  AppendLe(h, user.size() + 1, 2);
  h += Descriptor({"Deleted", 3, 0});
  for (const TestField& f : user) h += Descriptor(f);
  return h;
}

// A header holding exactly these descriptors (no Deleted field added).
inline std::string RawHeaderOf(const std::vector<TestField>& all) {
  std::string h;
  AppendLe(h, all.size(), 2);
  for (const TestField& f : all) h += Descriptor(f);
  return h;
}

// The City/Age example: header length 89, record length 34.
inline std::vector<TestField> CityAge() { return {{"City", 10, 30}, {"Age", 3, 0}}; }

// One City/Age record: Deleted, City space-filled to 30, Age.
inline std::string CityAgeRecord(int16_t deleted, const std::string& city, int16_t age) {
  std::string r;
  AppendLe(r, static_cast<uint16_t>(deleted), 2);
  std::string c = city;
  c.resize(30, ' ');
  r += c;
  AppendLe(r, static_cast<uint16_t>(age), 2);
  return r;
}

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Runs f and returns the error it raised; fails the test when it raised none.
template <typename F>
ErrorRecord ErrorOf(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.record();
  }
  ADD_FAILURE() << "no error was raised";
  return {};
}

}  // namespace tessel::records_testing
