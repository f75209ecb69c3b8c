/*
 * Starts from one consistent layout and spoils a single number at a time, checking that
 * LayoutHolds fails and that its text points at the right place.
 */
#include "engine/catalogue/layout.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tessel {
namespace {

// Deleted, City (30), Age: header 89, record 34, offsets 0, 2, 32.
Catalogue CityAge() {
  Catalogue defs;
  defs.Reset(3);
  // The names are not filled to 25 here, which does no harm because LayoutHolds does not read
  // them.
  defs[1] = {"Deleted", kTypeInteger, 0, {}, 0};
  defs[2] = {"City", kTypeText, 30, {}, 2};
  defs[3] = {"Age", kTypeInteger, 0, {}, 32};
  return defs;
}

TEST(Layout, HoldsForAConsistentLayout) {
  EXPECT_TRUE(LayoutHolds(CityAge(), 89, 34));
}

TEST(Layout, NamesTheFirstBrokenInvariant) {
  struct Case {
    const char* what;
    void (*spoil)(Catalogue&, int32_t& header, int32_t& record);
    const char* mentions;
  };
  // A changed size shows up one field later: with City at 31 bytes, Age should start at 33 but is
  // stored at 32.
  const Case cases[] = {
      {"header length", [](Catalogue&, int32_t& h, int32_t&) { h = 60; }, "header length 60"},
      {"first offset", [](Catalogue& d, int32_t&, int32_t&) { d[1].Offset = 1; }, "field 1"},
      {"a later offset", [](Catalogue& d, int32_t&, int32_t&) { d[3].Offset = 31; }, "field 3"},
      {"a size changed under the offsets",
       [](Catalogue& d, int32_t&, int32_t&) { d[2].Length = 31; }, "field 3"},
      {"record length", [](Catalogue&, int32_t&, int32_t& r) { r = 35; }, "record length 35"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh layout, so one spoiled number cannot hide another.
    Catalogue defs = CityAge();
    int32_t header = 89, record = 34;
    c.spoil(defs, header, record);
    std::string why;
    EXPECT_FALSE(LayoutHolds(defs, header, record, &why)) << c.what;
    EXPECT_NE(why.find(c.mentions), std::string::npos) << c.what << ": " << why;
  }
  // Header 2 and record 0 would fit a count of zero, so only the check for entries can refuse
  // this. It also runs without a place for the reason.
  EXPECT_FALSE(LayoutHolds(Catalogue{}, 2, 0));
}

}  // namespace
}  // namespace tessel
