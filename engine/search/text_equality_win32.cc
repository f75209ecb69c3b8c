// Text equality on Windows. The quick verdict of the Linux build reads the
// primary weights of the ICU collator; the Windows build orders texts with
// the system's own collation, which offers no such weights. So no byte gets
// a quick verdict, and every comparison asks the collation: Equal is exactly
// CompareText(value, item) == 0.
#include "engine/records/field_codec.hpp"
#include "engine/search/text_equality.hpp"

namespace tessel::search {

const TextEquality::ByteClasses& TextEquality::ClassesOfCurrentLocale() {
  static const ByteClasses unsafe = [] {
    ByteClasses c{};
    c.of.fill(kUnsafe);
    return c;
  }();
  return unsafe;
}

TextEquality::TextEquality(std::string item)
    : classes_(&ClassesOfCurrentLocale()), order_(std::move(item)) {}

bool TextEquality::MayEqual(const char*, size_t, bool) const { return true; }

bool TextEquality::Equal(std::string_view value) const { return order_.Compare(value) == 0; }

bool TextEquality::EqualStored(const char* field, size_t length) const {
  return Equal(TrimSpaces(std::string_view(field, length)));
}

}  // namespace tessel::search
