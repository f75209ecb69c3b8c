// Outside text refused with the error of its use, whichever encoding it came in.
#include "engine/errors/outside_text.hpp"

#include <gtest/gtest.h>

#include "engine/testing/expect_error.hpp"

namespace tessel {
namespace {

using testing::CatalogueError;
using testing::ErrorFrom;
using testing::HostError;

TEST(OutsideTextTest, EachUseRaisesItsOwnError) {
  struct Row { TextUse use; ErrorRecord want; };
  const Row rows[] = {
      {TextUse::kFileName, HostError(64, "Bad file name")},
      {TextUse::kFieldName, CatalogueError(240, "Invalid Field Name")},
      {TextUse::kComparison, CatalogueError(260, "Invalid Comparison Type")},
      {TextUse::kValue, CatalogueError(310, "Invalid Field Information")},
  };
  for (const Row& r : rows) {
    // Fresh for each row, so a code point left by an earlier use cannot satisfy the check.
    TextRefusal why;
    // U+0141 and U+017A are both outside code page 1252, so the codePoint check below pins the
    // first one.
    auto e = ErrorFrom([&] { ExactText("\u0141\u00F3d\u017A", r.use, &why); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->record(), r.want);
    EXPECT_EQ(why.codePoint, 0x0141u);
    // A low surrogate with no high one before it is malformed UTF-16, yet raises the same error.
    auto wide = ErrorFrom([&] { ExactText(std::u16string{u'a', 0xDC00}, r.use); });
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->record(), r.want);
  }
}

TEST(OutsideTextTest, TextInsideTheCodePagePassesExactly) {
  // The euro sign is U+20AC but byte 0x80 here, so keeping the low byte would fail.
  EXPECT_EQ(ExactText("caf\u00E9 \u20AC", TextUse::kValue), "caf\xE9 \x80");
  EXPECT_EQ(ExactText(u"caf\u00E9", TextUse::kFileName), "caf\xE9");
}

}  // namespace
}  // namespace tessel
