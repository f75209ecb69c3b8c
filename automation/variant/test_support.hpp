// Helpers shared by the variant tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"

namespace tessel::testing {

// The error number a call raises, or nullopt when it returns.
inline std::optional<int> ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.number();
  }
  return std::nullopt;
}

inline constexpr int kOverflow = 6;
inline constexpr int kMismatch = 13;

// en-US in force for every test of the fixture, whatever the environment says.
class EnUsTest : public ::testing::Test {
 private:
  ScopedLocale locale_{"C"};
};

// de-DE (glibc's locale data) in force.
class DeDeTest : public ::testing::Test {
 private:
  ScopedLocale locale_{"de_DE"};
};

}  // namespace tessel::testing
