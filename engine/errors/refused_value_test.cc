// Why a number or date field refused a value: the assignment decides, and the
// reason names what its conversion found.
#include "engine/errors/refused_value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/errors/db_error.hpp"
#include "engine/testing/range_cases.hpp"
#include "host/mem_env.hpp"
#include "tessel/tessel.hpp"

namespace tessel {
namespace {

class RefusedValueTest : public ::testing::Test {
 protected:
  RefusedValueTest() {
    testing::CreateBoundsFile(db_, "bounds.tdb");
    db_.AddNew();
  }

  // The assignment's own decision: empty when it takes the value, else why
  // the field refused it (an error other than 310 is a failure).
  std::string Assign(const char* field, int16_t type, Variant value) {
    try {
      db_.put_Field(Variant(field), value);
      return {};
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), static_cast<int32_t>(DbErrorCode::InvalidFieldInformation)) << field;
      const std::string reason = RefusedValueReason(type, value);
      EXPECT_FALSE(reason.empty()) << "refused without a reason: " << field;
      return reason;
    }
  }

  host::MemEnv env_;
  Tessel db_{env_};
};

TEST_F(RefusedValueTest, TextAtEachBoundIsTakenOrRefusedWithTheRange) {
  for (const testing::RangeCase& c : testing::RangeCases()) {
    EXPECT_EQ(Assign(c.field, c.type, Variant(c.text)), c.reason ? c.reason : "") << c.field << "=" << c.text;
  }
}

TEST_F(RefusedValueTest, NumbersAtEachBoundAreTakenOrRefusedWithTheRange) {
  const float largestSingle = std::numeric_limits<float>::max();
  const struct {
    const char* field;
    int16_t type;
    Variant value;
    const char* reason;  // nullptr: taken
  } cases[] = {
      {"I", kTypeInteger, Variant(int32_t{-32768}), nullptr},
      {"I", kTypeInteger, Variant(int32_t{40000}), "40000 is outside the field's range, -32768 to 32767"},
      {"I", kTypeInteger, Variant(-32768.5), nullptr},  // rounds half to even, to -32768
      {"I", kTypeInteger, Variant(32767.5), "32767.5 is outside the field's range, -32768 to 32767"},
      {"L", kTypeLong, Variant::Currency(int64_t{2147483648} * 10000),
       "2147483648 is outside the field's range, -2147483648 to 2147483647"},
      {"L", kTypeLong, Variant(-2147483648.0), nullptr},
      {"C", kTypeCurrency, Variant(9.2e14), nullptr},
      {"C", kTypeCurrency, Variant(1e16),
       "1e+16 is outside the field's range, -922337203685477.5808 to 922337203685477.5807"},
      {"S", kTypeSingle, Variant(static_cast<double>(largestSingle)), nullptr},
      {"S", kTypeSingle, Variant(3.5e38), "3.5e+38 is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},
      {"S", kTypeSingle, Variant(-1e300), "-1e+300 is outside the field's range, -3.4028235e+38 to 3.4028235e+38"},
      {"I", kTypeInteger, Variant(std::nan("")), "nan is not a finite number; no number field holds it"},
      {"W", kTypeDate, Variant(-HUGE_VAL), "-inf is not a finite number; no date field holds it"},
      {"W", kTypeDate, Variant(45000.0), "45000 is a number, and the field holds dates: give a date or its text"},
      {"W", kTypeDate, Variant::Date(45000.0), nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Assign(c.field, c.type, c.value), c.reason ? c.reason : "") << c.field;
  }
}

// A number field takes only what reads as a number, so a date is refused
// whatever its serial, and the reason says so, not that the serial is beyond
// the range (43831 is beyond an integer's; 2 is within every field's).
TEST_F(RefusedValueTest, ADateGivenToANumberFieldIsRefusedAsADate) {
  const struct {
    double serial;
    const char* shown;
  } dates[] = {{2.0, "1900-01-01"}, {43831.5, "2020-01-01T12:00:00"}, {-657434.0, "0100-01-01"}};
  for (const testing::BoundsField& f : testing::kBoundsFields) {
    if (f.type == kTypeDate) continue;
    for (const auto& d : dates) {
      EXPECT_EQ(Assign(f.name, f.type, Variant::Date(d.serial)),
                std::string(d.shown) + " is a date, and the field holds numbers: give a number or its text")
          << f.name << "=" << d.shown;
    }
  }
  // And the other way: a number of any subtype, small or large, into a date field.
  for (const Variant& number : {Variant(int16_t{2}), Variant(int32_t{43831}), Variant::Currency(20000),
                                Variant(2.5f), Variant(43831.5)}) {
    const std::string reason = Assign("W", kTypeDate, number);
    EXPECT_NE(reason.find(" is a number, and the field holds dates"), std::string::npos) << reason;
  }
}

// A refusal for another cause than the value gets no reason of this kind.
TEST(RefusedValueReason, IsEmptyWhereTheConversionTakesTheValueOrTheFieldConvertsNothing) {
  EXPECT_EQ(RefusedValueReason(kTypeLong, Variant("12")), "");
  EXPECT_EQ(RefusedValueReason(kTypeText, Variant("2147483648")), "");
  EXPECT_EQ(RefusedValueReason(kTypeDate, Variant("2020-01-02")), "");
  EXPECT_EQ(RefusedValueReason(kTypeLong, Variant::Null()), "");
}

}  // namespace
}  // namespace tessel
