/*
 * Pins the mapping between numbers and error names, the names the parser must refuse, and the name
 * and message a record yields. One table drives both directions, so a change to either function
 * alone shows up.
 */
#include "automation/bus/error_names.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace tessel::bus {
namespace {

struct NameCase {
  int32_t number;
  const char* name;
};

const NameCase kNames[] = {
    {220, "TesselServer16.Error.N220"},
    {0, "TesselServer16.Error.N0"},
    {53, "TesselServer16.Error.N53"},
    {-5, "TesselServer16.Error.NM5"},
    {INT32_MAX, "TesselServer16.Error.N2147483647"},
    {INT32_MIN, "TesselServer16.Error.NM2147483648"},
};

TEST(ErrorNames, NumberToNameAndBack) {
  for (const NameCase& c : kNames) {
    EXPECT_EQ(ErrorNameForNumber(c.number), c.name);
    // A value no case uses, so a parse that succeeds without storing fails the comparison below.
    int32_t n = 12345;
    ASSERT_TRUE(ParseErrorName(c.name, n)) << c.name;
    EXPECT_EQ(n, c.number) << c.name;
  }
}

TEST(ErrorNames, OtherNamesAreNotErrorNumbers) {
  for (const char* name :
       {"TesselServer16.Error.TypeMismatch", "TesselServer16.Error.N", "TesselServer16.Error.NM",
        "TesselServer16.Error.NM0", "TesselServer16.Error.N-5", "TesselServer16.Error.N12x",
        "TesselServer16.Error.N2147483648", "org.freedesktop.DBus.Error.AccessDenied"}) {
    // A refused name must leave the caller's number as it was.
    int32_t n = 7;
    EXPECT_FALSE(ParseErrorName(name, n)) << name;
    EXPECT_EQ(n, 7);
  }
}

TEST(ErrorNames, RecordBecomesNameAndUtf8Message) {
  // In code page 1252, byte E9 is an e with acute and 80 the euro sign; they take two and three
  // bytes in UTF-8.
  ErrorRecord r{310, "Tessel.AddField", "Caf\xE9 \x80 is wrong", "tessel.Hlp", 2310};
  sd_bus_error e = SD_BUS_ERROR_NULL;
  EXPECT_LT(SetRecordError(&e, r), 0);
  EXPECT_STREQ(e.name, "TesselServer16.Error.N310");
  EXPECT_STREQ(e.message, "Caf\xC3\xA9 \xE2\x82\xAC is wrong");
  sd_bus_error_free(&e);
}

}  // namespace
}  // namespace tessel::bus
