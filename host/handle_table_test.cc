/*
 * Fills a HandleTable to its limit, then checks which handle comes free next and which error each
 * refused call raises.
 */
#include "host/handle_table.hpp"

#include <gtest/gtest.h>

#include "tessel/error.hpp"

namespace tessel::host {
namespace {

// Gives 0 when op raises nothing, so a missing error shows up as a wrong number.
int32_t ErrorOf(auto&& op) {
  try {
    op();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(HandleTable, GivesTheLowestFreeHandleAndRunsOutAtTheSixteenBitLimit) {
  HandleTable<int> table;
  EXPECT_EQ(table.FreeHandle(), 1);
  for (int h = 1; h <= 32767; ++h) table.Insert(static_cast<Handle>(h), h);
  EXPECT_EQ(ErrorOf([&] { table.FreeHandle(); }), 67);  // "Too many files"
  EXPECT_EQ(table.Take(500), 500);
  EXPECT_EQ(table.FreeHandle(), 500);
  EXPECT_EQ(table.Take(32767), 32767);
  // 500 and 32767 are both free now; the lower wins.
  EXPECT_EQ(table.FreeHandle(), 500);
  EXPECT_EQ(ErrorOf([&] { table.Insert(1, 0); }), 55);
  EXPECT_EQ(ErrorOf([&] { table.Insert(-3, 0); }), 52);
  EXPECT_EQ(ErrorOf([&] { table.Get(500); }), 52);
}

}  // namespace
}  // namespace tessel::host
