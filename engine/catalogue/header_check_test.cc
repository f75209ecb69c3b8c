// Which files describe a database: written headers pass, everything else is
// refused with its reasons.
#include "engine/catalogue/header_check.hpp"

#include <gtest/gtest.h>

#include "engine/testing/expect_error.hpp"
#include "host/mem_env.hpp"

namespace tessel {
namespace {

using testing::CityAgeHeader;

// One 29-byte descriptor as the file holds it.
std::string Descriptor(std::string name, int16_t type, int16_t length) {
  // Builds the bytes without EncodeDescriptor, so the checks do not depend on the encoder. The
  // resize fills a short name with spaces and would cut one longer than 25.
  name.resize(25, ' ');
  for (int16_t v : {type, length}) {
    // Low byte first. Masking makes a negative length come out as two's complement: -5 gives FB
    // FF.
    name.push_back(static_cast<char>(v & 0xFF));
    name.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return name;
}

// The braces build the string from a list of two characters, so a zero byte counts as a character:
// Count(1) is 01 00, and Count(-3) is FD FF.
std::string Count(int16_t n) { return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF)}; }

TEST(HeaderCheck, FilesTheSystemWritesPass) {
  struct Row { const char* what; std::string bytes; };
  // A City/Age record is 34 bytes, so 40 spaces make one whole record and six bytes left over,
  // which is no header problem. The last row uses each field type that Deleted does not, with text
  // at its smallest width of 1.
  const Row rows[] = {
      {"City/Age, no records", CityAgeHeader()},
      {"City/Age with a record", CityAgeHeader() + std::string(34, ' ')},
      {"a torn last record", CityAgeHeader() + std::string(40, ' ')},
      {"only Deleted", Count(1) + Descriptor("Deleted", 3, 0)},
      {"every type", testing::HeaderOf({{"L", 4, 0}, {"C", 5, 0}, {"S", 6, 0}, {"D", 7, 0},
                                        {"W", 8, 0}, {"T", 10, 1}})},
  };
  for (const Row& r : rows) {
    host::MemEnv env;
    env.PutFile("f", r.bytes);
    EXPECT_EQ(FileHeaderProblems(env, "f"), std::vector<std::string>{}) << r.what;
    // The handle must be closed again by the time the problems are returned.
    EXPECT_EQ(env.OpenCount(), 0u) << r.what;
  }
}

TEST(HeaderCheck, OtherFilesAreRefusedWithTheirReasons) {
  struct Row { const char* what; std::string bytes; std::vector<std::string> problems; };
  const std::string deleted = Descriptor("Deleted", 3, 0);
  // The CSV row shows how text reads as a count: "Na" is 4E 61, or 0x614E = 24910 fields, which
  // need 2 + 29 * 24910 = 722392 bytes. The row that is a descriptor short holds 2 + 29 + 4 = 35
  // bytes where two fields need 60. In the row with no Deleted field both reasons are expected, in
  // field order.
  const Row rows[] = {
      {"empty", "", {"the file (0 bytes) is too short to hold a header"}},
      {"one byte", "x", {"the file (1 bytes) is too short to hold a header"}},
      {"a CSV file", "Name,Age\nParis,42\n",
       {"the file (18 bytes) is shorter than the header of the 24910 fields it counts (722392 bytes)"}},
      {"count 0", Count(0) + deleted,
       {"the header counts 0 fields; every database has at least the Deleted field"}},
      {"negative count", Count(-3) + deleted,
       {"the header counts -3 fields; every database has at least the Deleted field"}},
      {"a descriptor short", Count(2) + deleted + "City",
       {"the file (35 bytes) is shorter than the header of the 2 fields it counts (60 bytes)"}},
      {"no Deleted field", Count(2) + Descriptor("Name", 10, 4) + Descriptor("Odd", 9, 0),
       {"field 1 is not the Deleted field (16-bit integer named Deleted)",
        "field 2 has type code 9, which is no field type"}},
      {"Deleted of the wrong type", Count(1) + Descriptor("Deleted", 4, 0),
       {"field 1 is not the Deleted field (16-bit integer named Deleted)"}},
      {"text of width 0", Count(2) + deleted + Descriptor("T", 10, 0),
       {"field 2 is text of length 0"}},
      {"text of negative width", Count(2) + deleted + Descriptor("T", 10, -5),
       {"field 2 is text of length -5"}},
  };
  for (const Row& r : rows) {
    host::MemEnv env;
    env.PutFile("f", r.bytes);
    EXPECT_EQ(FileHeaderProblems(env, "f"), r.problems) << r.what;
    // These rows leave FileHeaderProblems by different returns, and the handle must be closed on
    // each of them.
    EXPECT_EQ(env.OpenCount(), 0u) << r.what;
  }
}

TEST(HeaderCheck, AFileThatCannotBeOpenedRaisesTheHostError) {
  host::MemEnv env;
  // The error leaves the constructor of OpenedFile and must reach the caller as it is, not as a
  // problem in the list.
  const auto e = testing::ErrorFrom([&] { FileHeaderProblems(env, "missing"); });
  ASSERT_TRUE(e);
  EXPECT_EQ(e->number(), 53);
}

// A text file long enough to hold the descriptors its first two bytes count
// has a problem for nearly every noise field: the refusal names a few.
TEST(HeaderCheck, ARefusalNamesTheFirstProblemsAndCountsTheRest) {
  // "Ci" is 43 69, a count of 0x6943 = 26947 fields, whose header takes 781465 bytes. The text
  // must therefore grow to 800,000 bytes, or the only problem would be that the file is too short.
  std::string text = "City,Age\n";
  while (text.size() < 800'000) text += "Paris,42\n";
  host::MemEnv env;
  env.PutFile("cities.csv", text);
  const std::vector<std::string> problems = FileHeaderProblems(env, "cities.csv");
  // Stops the test here if the list is short, because the lines below index up to problems[5].
  ASSERT_GT(problems.size(), 1000u);
  const std::string joined = JoinHeaderProblems(problems);
  EXPECT_EQ(joined.find(problems[0] + "; " + problems[1] + "; "), 0u) << joined;
  // problems[4] is the fifth and last one spelled out; problems[5] is the first that is only
  // counted.
  EXPECT_NE(joined.find(problems[4]), std::string::npos);
  EXPECT_EQ(joined.find(problems[5]), std::string::npos);
  EXPECT_TRUE(joined.ends_with("; and " + std::to_string(problems.size() - 5) + " more problems"))
      << joined;

  // The edges of the limit: nothing to join, one problem without a separator, exactly five with no
  // tail, and six, where the tail is singular.
  const struct { std::vector<std::string> problems; std::string joined; } rows[] = {
      {{}, ""},
      {{"a"}, "a"},
      {{"a", "b", "c", "d", "e"}, "a; b; c; d; e"},
      {{"a", "b", "c", "d", "e", "f"}, "a; b; c; d; e; and 1 more problem"},
  };
  for (const auto& r : rows) EXPECT_EQ(JoinHeaderProblems(r.problems), r.joined);
}

}  // namespace
}  // namespace tessel
