#include "engine/search/text_equality.hpp"

#include <algorithm>

#include "automation/variant/locale.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::search {

TextEquality::TextEquality(std::string item)
    : classes_(&CurrentLocale().collation().primaryClasses()), order_(item) {
  const std::string& text = order_.item();
  quick_ = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint16_t c = ClassAt(text.data(), text.size(), i);
    if (c == kUnsafe) quick_ = false;
    if (c != kNoPrimary) item_classes_.push_back(c);
  }
  if (quick_ && !item_classes_.empty()) BuildLeadingBytes();
  BuildLeadingPairs();
}

void TextEquality::BuildLeadingPairs() {
  // Each first byte's row of 256 bits, from the tables MayEqualByLeadingBytes
  // reads: all clear, all set, the bytes that continue a contraction, or
  // the second bytes that leave the verdict open.
  constexpr size_t kWords = 256 / 64;
  uint64_t open_second[kWords] = {};
  uint64_t continues[kWords];
  for (int b = 0; b < 256; ++b) {
    if (!differs_second_[b]) open_second[b / 64] |= uint64_t{1} << (b % 64);
  }
  leading_pairs_.assign(256 * kWords, ~uint64_t{0});
  for (int b0 = 0; b0 < 256; ++b0) {
    uint64_t* row = &leading_pairs_[static_cast<size_t>(b0) * kWords];
    if (differs_first_[b0]) {
      std::fill_n(row, kWords, uint64_t{0});
    } else if (differs_alone_[b0]) {
      std::fill_n(continues, kWords, uint64_t{0});
      for (int b1 = 0; b1 < 256; ++b1) {
        if (classes_->continued_by[b0].test(static_cast<size_t>(b1))) continues[b1 / 64] |= uint64_t{1} << (b1 % 64);
      }
      std::copy_n(continues, kWords, row);
    } else if (plain_first_[b0]) {
      std::copy_n(open_second, kWords, row);
    }
  }
}

void TextEquality::BuildLeadingBytes() {
  for (int b = 0; b < 256; ++b) {
    const uint16_t c = classes_->of[b];
    const bool differs = c != item_classes_[0] && c != kNoPrimary && c != kUnsafe;
    if (classes_->starts_contraction.test(static_cast<size_t>(b))) {
      differs_alone_[b] = differs;
    } else {
      differs_first_[b] = differs;
    }
  }
  // A stored text may begin with filler; the verdict is then the trimmed
  // text's.
  differs_first_[' '] = false;
  differs_alone_[' '] = false;

  for (int b = 0; b < 256; ++b) {
    const uint16_t c = classes_->of[b];
    const bool plain = c != kNoPrimary && c != kUnsafe && b != ' ' &&
                       !classes_->starts_contraction.test(static_cast<size_t>(b));
    plain_first_[b] = plain && c == item_classes_[0];
    // After a plain first character the second byte gives the second
    // primary weight, or ends the text if it is filler.
    if (item_classes_.size() >= 2) {
      // A space there is filler (the text is shorter than the item) or a
      // space of the text: either way it must be the item's second.
      const bool space = b == ' ' && c != kNoPrimary && c != kUnsafe;
      differs_second_[b] = (plain || space) && c != item_classes_[1];
    } else {
      // A one-character item: any second character that is not filler
      // makes the text longer.
      differs_second_[b] = plain;
    }
  }
}

uint16_t TextEquality::ClassAt(const char* text, size_t length, size_t i) const {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (classes_->starts_contraction.test(byte) && i + 1 < length &&
      classes_->continued_by[byte].test(static_cast<unsigned char>(text[i + 1]))) {
    return kUnsafe;
  }
  return classes_->of[byte];
}

bool TextEquality::MayEqual(const char* text, size_t length, bool stops_at_space) const {
  if (!quick_) return true;
  size_t j = 0;
  for (size_t i = 0; i < length; ++i) {
    if (stops_at_space && text[i] == ' ') return true;
    const uint16_t c = ClassAt(text, length, i);
    if (c == kNoPrimary) continue;
    // The characters before an unsafe one gave one primary weight each, so
    // far all equal to the item's; what follows is the collator's to judge.
    if (c == kUnsafe) return true;
    if (j == item_classes_.size() || c != item_classes_[j]) return false;
    ++j;
  }
  return j == item_classes_.size();
}

bool TextEquality::Equal(std::string_view value) const {
  return MayEqual(value.data(), value.size(), false) && order_.Compare(value) == 0;
}

bool TextEquality::EqualStored(const char* field, size_t length) const {
  size_t lead = 0;
  while (lead < length && field[lead] == ' ') ++lead;
  // Up to the first space after the leading ones no byte can be filler.
  if (!MayEqual(field + lead, length - lead, true)) return false;
  return Equal(TrimSpaces(std::string_view(field, length)));
}

}  // namespace tessel::search
