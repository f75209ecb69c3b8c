#include "tools/tessel/csv.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ReadAll(const std::string& text) {
  std::istringstream in(text);
  CsvReader reader(in);
  Rows rows;
  while (auto row = reader.Next()) rows.push_back(*row);
  return rows;
}

TEST(CsvReader, ReadsPlainQuotedAndMultiLineFields) {
  const struct {
    std::string input;
    Rows expected;
  } cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},  // no final newline
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
      {"\"two\nlines\",z\n", {{"two\nlines", "z"}}},
      {",,\n", {{"", "", ""}}},
      {"\" padded \"\n", {{" padded "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.input), c.expected) << c.input;
}

TEST(CsvReader, ReportsTheLineOnWhichEachRowBegins) {
  std::istringstream in("h\n\"a\nb\"\nc\n");
  CsvReader reader(in);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.rowLine(), 1);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.rowLine(), 2);
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.rowLine(), 4);
}

TEST(CsvReader, RejectsAnUnterminatedQuote) {
  EXPECT_THROW(ReadAll("\"open\n"), CliFailure);
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"x\"", " lead", "two\nlines", ""};
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line.push_back(',');
    AppendCsvField(line, fields[i]);
  }
  EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"x\"\"\",\" lead\",\"two\nlines\",");
  EXPECT_EQ(ReadAll(line + "\n"), Rows{fields});
}

}  // namespace
}  // namespace tessel::cli
