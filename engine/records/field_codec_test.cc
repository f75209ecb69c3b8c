/*
 * Pins the stored form of field values byte for byte, in both directions. Two helpers run the
 * codec over byte strings: values are encoded and compared as hex, hand-written bytes are decoded
 * and checked for subtype and content, and a last pass feeds encoded bytes straight back to the
 * decoder. The space trimming that text storage relies on is also checked by itself.
 */
#include "engine/records/field_codec.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/catalogue/field_def.hpp"
#include "engine/records/records_test_util.hpp"

namespace tessel {
namespace {

using records_testing::Hex;

std::string Encode(int16_t type, int16_t length, const Variant& v) {
  // The 0xAA fill makes a byte the encoder leaves unwritten show up as AA in the hex, where a zero
  // fill could pass for part of a number.
  std::vector<std::byte> out(static_cast<size_t>(FieldSize(type, length)), std::byte{0xAA});
  EncodeField(type, length, v, out.data());
  return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// `bytes` must hold the field's full width even when `present` is smaller, since `present` alone
// says how many of them count as inside the file.
Variant Decode(int16_t type, int16_t length, const std::string& bytes, size_t present) {
  return DecodeField(type, length, reinterpret_cast<const std::byte*>(bytes.data()), present);
}

// `length` matters only for text, so the numeric cases give 0; `hex` is left empty where a test
// compares values and not bytes.
struct EncodingCase {
  const char* what;
  int16_t type;
  int16_t length;
  Variant value;
  const char* hex;
};

TEST(FieldCodec, EncodesEachTypeByteForByte) {
  const EncodingCase cases[] = {
      {"16-bit -2", kTypeInteger, 0, Variant(int16_t{-2}), "FE FF"},
      {"32-bit 1", kTypeLong, 0, Variant(int32_t{1}), "01 00 00 00"},
      {"currency 1.5 is 15000", kTypeCurrency, 0, Variant::Currency(15000), "98 3A 00 00 00 00 00 00"},
      {"date 0 (30 Dec 1899)", kTypeDate, 0, Variant::Date(0.0), "00 00 00 00 00 00 00 00"},
      {"single 1.0", kTypeSingle, 0, Variant(1.0f), "00 00 80 3F"},
      {"double -2.5", kTypeDouble, 0, Variant(-2.5), "00 00 00 00 00 00 04 C0"},
      {"text trimmed then filled", kTypeText, 5, Variant("  ab "), "61 62 20 20 20"},
      {"text cut to width", kTypeText, 3, Variant("abcdef"), "61 62 63"},
      {"empty text is spaces", kTypeText, 4, Variant(""), "20 20 20 20"},
      {"inner spaces kept", kTypeText, 5, Variant("a b"), "61 20 62 20 20"},
  };
  for (const EncodingCase& c : cases) {
    EXPECT_EQ(Hex(Encode(c.type, c.length, c.value)), c.hex) << c.what;
  }
}

TEST(FieldCodec, EncodingConvertsToTheFieldTypeFirst) {
  // A 16-bit field given a real rounds half to even; a currency field keeps
  // four decimals; a number in a text field is stored as its text form.
  EXPECT_EQ(Hex(Encode(kTypeInteger, 0, Variant(2.5))), "02 00");
  // 1.5 is scaled by 10000 to 15000, which is 0x3A98, stored low byte first as 98 3A.
  EXPECT_EQ(Hex(Encode(kTypeCurrency, 0, Variant(1.5))), "98 3A 00 00 00 00 00 00");
  EXPECT_EQ(Hex(Encode(kTypeText, 4, Variant(int16_t{42}))), "34 32 20 20");
  // 40000 is above 32767, the largest 16-bit value, so the conversion throws before any byte is
  // written.
  EXPECT_THROW(Encode(kTypeInteger, 0, Variant(40000.0)), Error);
}

TEST(FieldCodec, DecodesIntoTheFieldSubtype) {
  const Variant i2 = Decode(kTypeInteger, 0, "\xFE\xFF", 2);
  ASSERT_EQ(i2.type(), VarType::kI2);
  EXPECT_EQ(i2.i2(), -2);
  // The explicit length is needed because a string built from a bare literal would stop at its
  // first zero byte.
  const Variant cy = Decode(kTypeCurrency, 0, std::string("\x98\x3A\0\0\0\0\0\0", 8), 8);
  ASSERT_EQ(cy.type(), VarType::kCy);
  EXPECT_EQ(cy.cy(), 15000);
  const Variant date = Decode(kTypeDate, 0, std::string(8, '\0'), 8);
  ASSERT_EQ(date.type(), VarType::kDate);
  EXPECT_EQ(date.date(), 0.0);
  EXPECT_EQ(Decode(kTypeSingle, 0, std::string("\0\0\x80\x3F", 4), 4).type(), VarType::kR4);
  EXPECT_EQ(Decode(kTypeDouble, 0, std::string(8, '\0'), 8).type(), VarType::kR8);
  EXPECT_EQ(Decode(kTypeLong, 0, std::string("\x01\0\0\0", 4), 4).i4(), 1);
}

TEST(FieldCodec, TextDecodesWithoutItsOuterSpacesOnly) {
  struct Case {
    std::string stored;
    std::string read;
  } cases[] = {
      {"ab   ", "ab"},
      {"     ", ""},
      {"  a b", "a b"},
      {std::string("a\0\0  ", 5), std::string("a\0\0", 3)},  // zero bytes stay
      {"\tx   ", "\tx"},
  };
  for (const Case& c : cases) {
    const Variant v = Decode(kTypeText, 5, c.stored, 5);
    ASSERT_EQ(v.type(), VarType::kText);
    EXPECT_EQ(v.text(), c.read) << Hex(c.stored);
  }
}

TEST(FieldCodec, BytesBeyondTheEndReadAsZeroAndEmptyText) {
  // The host gives the missing bytes as 0; a text keeps only its present part.
  EXPECT_EQ(Decode(kTypeInteger, 0, std::string(2, '\0'), 0).i2(), 0);
  EXPECT_EQ(Decode(kTypeText, 5, std::string(5, '\0'), 0).text(), "");
  // The three zeros must be dropped by the count of 2, as trimming removes only spaces and would
  // leave them in the text.
  EXPECT_EQ(Decode(kTypeText, 5, std::string("ab\0\0\0", 5), 2).text(), "ab");
}

// The text case must fit its width and have no outer spaces, or it could not come back equal: "x
// y" gains five spaces in 8 bytes and loses them on reading.
TEST(FieldCodec, EveryTypeRoundTrips) {
  const EncodingCase cases[] = {
      {"i2", kTypeInteger, 0, Variant(int16_t{-32768}), ""},
      {"i4", kTypeLong, 0, Variant(int32_t{-2147483647}), ""},
      {"cy", kTypeCurrency, 0, Variant::Currency(-922337203685477LL), ""},
      {"r4", kTypeSingle, 0, Variant(3.25f), ""},
      {"r8", kTypeDouble, 0, Variant(1e300), ""},
      {"date", kTypeDate, 0, Variant::Date(36526.75), ""},
      {"text", kTypeText, 8, Variant("x y"), ""},
  };
  for (const EncodingCase& c : cases) {
    const std::string bytes = Encode(c.type, c.length, c.value);
    EXPECT_TRUE(Decode(c.type, c.length, bytes, bytes.size()) == c.value) << c.what;
  }
}

TEST(FieldCodec, TrimRemovesOnlySpaces) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_EQ(TrimSpaces("\ta\n"), "\ta\n");
}

}  // namespace
}  // namespace tessel
