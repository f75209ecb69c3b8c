/*
 * Checks the CSV reader and writer on in-memory text. Most cases go through ReadAll, which
 * collects rows until Next returns false; those that need field limits, line numbers or byte
 * counts drive a CsvReader themselves. The writer is tested both against exact text and by reading
 * its line back.
 */
#include "tools/tessel/csv.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tools/tessel/commands.hpp"

namespace tessel::cli {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ReadAll(const std::string& text, char delimiter = ',') {
  std::istringstream in(text);
  CsvReader reader(in, delimiter);
  Rows rows;
  // Next reuses the strings of this one row, so push_back has to store a copy.
  std::vector<std::string> row;
  while (reader.Next(row)) rows.push_back(row);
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
      {"a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},                 // CR alone ends a row
      {"\"cr\rinside\",z\r\n", {{"cr\rinside", "z"}}},
      {"\"crlf\r\ninside\"\r\nnext\n", {{"crlf\r\ninside"}, {"next"}}},
      {"one,\n", {{"one", ""}}},
      {"x\"y,\"q\"tail\n", {{"x\"y", "qtail"}}},  // quotes inside a plain field stay
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAll(c.input), c.expected) << c.input;
}

TEST(CsvReader, TakesAnyOneCharacterAsTheDelimiter) {
  EXPECT_EQ(ReadAll("a;b\n\"1;5\";2,5\n", ';'), (Rows{{"a", "b"}, {"1;5", "2,5"}}));
  EXPECT_EQ(ReadAll("a\tb\n1\t2\n", '\t'), (Rows{{"a", "b"}, {"1", "2"}}));
}

TEST(CsvReader, RefusesAFieldOverItsLimitBeforeReadingItWhole) {
  // 8 MiB in one field, four times the limit: refused once the limit is
  // passed, while most of the input is still unread.
  std::string input = "short,long\nok,";
  input += std::string(8 << 20, 'x');
  input += "\n";
  std::istringstream in(input);
  CsvReader reader(in);
  // "short" has exactly 5 bytes, so the first row also shows that a field may equal its limit.
  reader.SetFieldLimits({5, 2 << 20});
  std::vector<std::string> row;
  ASSERT_TRUE(reader.Next(row));
  try {
    reader.Next(row);
    ADD_FAILURE() << "no failure";
  } catch (const CliFailure& e) {
    EXPECT_STREQ(e.what(), "line 2, column 2: a value longer than 2097152 bytes");
  }
  // 14 bytes come before the long field and reading stops at its byte 2097153, so the count here
  // is 2097167.
  EXPECT_LT(reader.bytesRead(), 4 << 20);
}

TEST(CsvReader, ReportsTheLineOnWhichEachRowBegins) {
  std::istringstream in("h\n\"a\nb\"\nc\rd\r\ne\n");
  CsvReader reader(in);
  std::vector<std::string> row;
  for (int64_t line : {1, 2, 4, 5, 6}) {
    ASSERT_TRUE(reader.Next(row));
    EXPECT_EQ(reader.rowLine(), line) << row[0];
  }
  EXPECT_FALSE(reader.Next(row));
}

TEST(CsvReader, RejectsAnUnterminatedQuote) {
  // The newline is taken as field content, so the input ends while still inside the quotes.
  EXPECT_THROW(ReadAll("\"open\n"), CliFailure);
}

TEST(CsvWriter, QuotesOnlyWhatNeedsItAndReadsBack) {
  const std::vector<std::string> fields = {"plain", "a,b", "say \"x\"", " lead", "two\nlines", ""};
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line.push_back(',');
    AppendCsvField(line, fields[i]);
  }
  // The last field is empty and adds nothing after its comma.
  EXPECT_EQ(line, "plain,\"a,b\",\"say \"\"x\"\"\",\" lead\",\"two\nlines\",");
  EXPECT_EQ(ReadAll(line + "\n"), Rows{fields});
}

}  // namespace
}  // namespace tessel::cli
