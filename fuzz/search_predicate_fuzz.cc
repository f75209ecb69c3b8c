// A compiled find against the match rule it stands for: for any field type,
// keyword, item and stored bytes, the scan's test and MatchValue on the
// decoded value give the same answer or fail with the same error, and a
// scan over many records stops where testing record by record would stop:
// at the first match in its order, or at the first failure before it.
//
// Input: byte 0 the field type (one of the codes or another), byte 1 the
// keyword, byte 2 the item's subtype, bytes 3..10 its payload (for a text
// item byte 3 is its length and the text follows), then the records'
// fields, 12 bytes each.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessel/error.hpp"
#include "automation/variant/locale.hpp"
#include "engine/records/field_codec.hpp"
#include "engine/search/match.hpp"
#include "engine/search/predicate.hpp"

namespace {

using tessel::Variant;
using tessel::search::Keyword;

constexpr int16_t kWidth = 12;
constexpr int16_t kTypes[] = {3, 4, 5, 6, 7, 8, 10, 9};

void Require(bool ok) {
  if (!ok) std::abort();
}

struct Outcome {
  bool matched = false;
  std::optional<int32_t> error;
  bool operator==(const Outcome&) const = default;
};

template <typename F>
Outcome OutcomeOf(F f) {
  Outcome o;
  try {
    o.matched = f();
  } catch (const tessel::Error& e) {
    o.error = e.number();
  }
  return o;
}

Variant ItemOf(const uint8_t* p, size_t size, size_t& used) {
  used = 11;
  int64_t raw = 0;
  std::memcpy(&raw, p + 3, 8);
  double real = 0;
  std::memcpy(&real, p + 3, 8);
  switch (p[2] % 10) {
    case 0: return Variant();
    case 1: return Variant::Null();
    case 2: return Variant(static_cast<int16_t>(raw));
    case 3: return Variant(static_cast<int32_t>(raw));
    case 4: return Variant(static_cast<float>(real));
    case 5: return Variant(real);
    case 6: return Variant::Currency(raw);
    case 7: return Variant::Date(real);
    case 8: return Variant::Bool((raw & 1) != 0);
    default: {
      const size_t len = std::min<size_t>(p[3] % 16, size - 4);
      used = 4 + len;
      return Variant(std::string(reinterpret_cast<const char*>(p + 4), len));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  static tessel::ScopedLocale* locale = new tessel::ScopedLocale(tessel::EnUsLocale());
  (void)locale;
  const int16_t type = kTypes[data[0] % std::size(kTypes)];
  const auto keyword = static_cast<Keyword>(data[1] % 13);
  size_t used = 0;
  const Variant item = ItemOf(data, size, used);
  const tessel::search::Predicate predicate(type, kWidth, keyword, item);

  const size_t n = (size - used) / kWidth;
  const auto* fields = reinterpret_cast<const std::byte*>(data + used);
  const size_t bytes = static_cast<size_t>(std::max<int32_t>(0, tessel::FieldSize(type, kWidth)));
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < n; ++i) {
    const std::byte* f = fields + i * kWidth;
    const Variant value =
        tessel::HasStoredForm(type) ? tessel::DecodeField(type, kWidth, f, bytes) : Variant();
    const Outcome want = OutcomeOf([&] { return tessel::search::MatchValue(value, keyword, item); });
    Require(OutcomeOf([&] { return predicate.Matches(f); }) == want);
    outcomes.push_back(want);
  }
  // A scan ends at the first record, in its order, that matches or fails:
  // the record's index, or n, and the error if it failed.
  using ScanResult = std::pair<size_t, std::optional<int32_t>>;
  auto expect = [&](bool forward) {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = forward ? k : n - 1 - k;
      if (outcomes[i].error) return ScanResult{n, outcomes[i].error};
      if (outcomes[i].matched) return ScanResult{i, std::nullopt};
    }
    return ScanResult{n, std::nullopt};
  };
  for (bool forward : {true, false}) {
    ScanResult got{n, std::nullopt};
    try {
      got.first = forward ? predicate.FirstMatch(fields, kWidth, n) : predicate.LastMatch(fields, kWidth, n);
    } catch (const tessel::Error& e) {
      got = ScanResult{n, e.number()};
    }
    Require(got == expect(forward));
  }
  return 0;
}
