// The rows import --create keeps are read back as they were added, across
// runs kept in memory and in the temporary file.
#include "tools/tessel/kept_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::cli {
namespace {

TEST(KeptRows, GivesBackEveryRowAndLineInOrderAcrossRuns) {
  // Rows of no cell, empty cells, a cell with a NUL and line ends, and one
  // longer than a run; runs of 64 bytes put most rows in the file.
  std::vector<std::vector<std::string>> rows = {
      {}, {""}, {"a", "", "b"}, {std::string("x\0y\r\n", 5)}, {std::string(300, 'z'), "w"}};
  for (int i = 0; i < 200; ++i) rows.push_back({std::to_string(i), std::string(i % 7, 'q')});
  for (const size_t runBytes : {size_t{64}, size_t{1} << 20}) {
    KeptRows kept(runBytes);
    int64_t bytes = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      kept.Add(static_cast<int64_t>(10 * i + 2), rows[i]);
      EXPECT_GT(kept.bytes(), bytes);
      bytes = kept.bytes();
    }
    std::vector<std::string> row = {"left", "over", "from", "before"};
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_TRUE(kept.Next(row)) << i;
      EXPECT_EQ(row, rows[i]) << i;
      EXPECT_EQ(kept.rowLine(), static_cast<int64_t>(10 * i + 2));
    }
    EXPECT_FALSE(kept.Next(row));
    EXPECT_EQ(kept.bytesRead(), kept.bytes());
  }
}

TEST(KeptRows, NoRowsGiveNothingBack) {
  KeptRows kept;
  std::vector<std::string> row;
  EXPECT_FALSE(kept.Next(row));
  EXPECT_EQ(kept.bytes(), 0);
}

}  // namespace
}  // namespace tessel::cli
