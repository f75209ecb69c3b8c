#include "engine/search/predicate.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "tessel/error.hpp"
#include "base/coding.hpp"
#include "base/runtime_error.hpp"
#include "automation/variant/rounding.hpp"
#include "engine/search/match.hpp"
#include "engine/records/field_codec.hpp"

namespace tessel::search {
namespace {

template <typename T>
int Order(T a, T b) {
  return (a > b) - (a < b);
}

// Reals as the comparison rules order them: NaN after every number and
// equal to itself, so that a stored NaN is compared without failing.
template <typename T>
int OrderReal(T a, T b) {
  const bool an = std::isnan(a);
  const bool bn = std::isnan(b);
  if (an || bn) return an == bn ? 0 : an ? 1 : -1;
  return Order(a, b);
}

// OrderReal against a key that is a number, without a branch: a NaN value
// is neither below the key nor at or below it, so it comes out after it.
template <typename T>
int OrderRealAgainstNumber(T a, T key) {
  return static_cast<int>(!(a <= key)) - static_cast<int>(a < key);
}

// The item as a whole number when it is one exactly: empty (as 0), the two
// integers and the truth values.
bool IntegralItem(const Variant& item, int64_t& out) {
  switch (item.type()) {
    case VarType::kEmpty: out = 0; return true;
    case VarType::kI2: out = item.i2(); return true;
    case VarType::kI4: out = item.i4(); return true;
    case VarType::kBool: out = item.boolean(); return true;
    default: return false;
  }
}

}  // namespace

Predicate::Predicate(int16_t type, int16_t length, Keyword keyword, const Variant& item)
    : type_(type), length_(length), keyword_(keyword), item_(item) {
  try {
    Compile(type, keyword, item);
  } catch (const Error& e) {
    // What the item cannot give (a null's length, a date's text form out of
    // range) fails each test as MatchValue fails it, not the compilation:
    // a scan that tests no record raises nothing.
    kind_ = Kind::kFails;
    failure_ = e;
  }
}

void Predicate::Compile(int16_t type, Keyword keyword, const Variant& item) {
  if (keyword != Keyword::kHasLike) {
    accept_[0] = Holds(keyword, CompareResult::kLess);
    accept_[1] = Holds(keyword, CompareResult::kEqual);
    accept_[2] = Holds(keyword, CompareResult::kGreater);
  }
  auto constant = [this](bool answer) {
    kind_ = Kind::kConstant;
    constant_ = answer;
  };

  if (!HasStoredForm(type)) {
    // Nothing is stored, so every record's value is empty.
    constant(MatchValue(Variant(), keyword, item));
    return;
  }

  const bool prefix = IsPrefixOrSuffix(keyword);
  if (item.isNull()) {
    if (prefix) RaiseRuntimeError(RuntimeErrc::kInvalidUseOfNull);
    constant(false);
    return;
  }

  if (type == kTypeText) {
    if (keyword == Keyword::kHasLike) {
      kind_ = Kind::kContains;
      contains_.emplace(TextForm(item));
      return;
    }
    if (item.isText() || item.isEmpty()) {
      std::string text = item.isText() ? item.text() : std::string();
      item_length_ = text.size();
      if (prefix && text.empty()) {
        // Head and tail of every value are empty, like the item.
        constant(accept_[1]);
        return;
      }
      kind_ = !prefix ? Kind::kText : UsesTail(keyword) ? Kind::kTail : Kind::kHead;
      // "=", "<>" and the LIKE keywords need only equality.
      if (accept_[0] == accept_[2]) {
        equality_.emplace(std::move(text));
      } else {
        order_.emplace(std::move(text));
      }
      return;
    }
    if (item.isNumber() || item.type() == VarType::kDate) {
      // A text, and so every head or tail, sorts after every number and date;
      // a head or tail still takes the item text's length.
      if (prefix) (void)TextForm(item);
      constant(Holds(keyword, Compare(Variant("x"), item)));
      return;
    }
    kind_ = Kind::kGeneric;
    return;
  }

  if (!IsRelational(keyword)) {
    // Text keywords on a numeric field: only a find context carried over to
    // another database gets here; it is rare and MatchValue defines it.
    kind_ = Kind::kGeneric;
    return;
  }

  if (item.isText()) {
    // Numbers and dates sort before every text.
    constant(Holds(keyword, Compare(Variant(int16_t{0}), item)));
    return;
  }

  const bool integral_field = type == kTypeInteger || type == kTypeLong;
  int64_t whole = 0;
  if (IntegralItem(item, whole)) {
    if (integral_field) {
      kind_ = Kind::kInteger;
      key_i_ = whole;
    } else if (type == kTypeCurrency) {
      kind_ = Kind::kCurrency;
      key_i_ = whole * 10000;
    } else {
      kind_ = Kind::kReal;
      key_d_ = static_cast<double>(whole);
    }
    return;
  }

  switch (item.type()) {
    case VarType::kCy:
      if (integral_field || type == kTypeCurrency) {
        kind_ = Kind::kCurrency;
        key_i_ = item.cy();
        return;
      }
      break;  // a real field against currency: each value would be rounded
    case VarType::kR4:
    case VarType::kR8:
    case VarType::kDate: {
      const bool single_item = item.type() == VarType::kR4;
      const double d = single_item ? double{item.r4()} : item.r8();
      if (type == kTypeCurrency) {
        // The real becomes currency; beyond the currency range MatchValue
        // decides.
        if (const std::optional<int64_t> cy = RealToCurrency(d)) {
          kind_ = Kind::kCurrency;
          key_i_ = *cy;
          return;
        }
        break;
      }
      if (!integral_field && single_item != (type == kTypeSingle)) {
        // A single against a double or a date: both at single precision.
        kind_ = Kind::kSingle;
        key_f_ = static_cast<float>(d);
        return;
      }
      kind_ = Kind::kReal;
      key_d_ = d;
      return;
    }
    default:
      break;
  }
  kind_ = Kind::kGeneric;
}


bool Predicate::TextMatches(const std::byte* field) const {
  const char* stored = reinterpret_cast<const char*>(field);
  const size_t length = length_ > 0 ? static_cast<size_t>(length_) : 0;
  if (kind_ == Kind::kContains) return contains_->FoundInStored(stored, length);
  if (kind_ == Kind::kText && equality_) {
    return accept_[equality_->EqualStored(stored, length) ? 1 : 0];
  }
  std::string_view text = TrimSpaces(std::string_view(stored, length));
  if (kind_ == Kind::kHead) {
    text = text.substr(0, item_length_);
  } else if (kind_ == Kind::kTail) {
    text = text.substr(text.size() - std::min(item_length_, text.size()));
  }
  if (equality_) return accept_[equality_->Equal(text) ? 1 : 0];
  return accept_[order_->Compare(text) + 1];
}

bool Predicate::GenericMatches(const std::byte* field) const {
  const auto size = static_cast<size_t>(std::max<int32_t>(0, FieldSize(type_, length_)));
  return MatchValue(DecodeField(type_, length_, field, size), keyword_, item_);
}

bool Predicate::Matches(const std::byte* field) const {
  return Find<true>(field, 0, 1) == 0;
}

size_t Predicate::FirstMatch(const std::byte* base, size_t stride, size_t n) const {
  return Find<true>(base, stride, n);
}

size_t Predicate::LastMatch(const std::byte* base, size_t stride, size_t n) const {
  return Find<false>(base, stride, n);
}

template <bool kForward, typename Test>
size_t Predicate::Loop(const std::byte* base, size_t stride, size_t n, Test test) {
  if constexpr (kForward) {
    for (size_t i = 0; i < n; ++i) {
      if (test(base + i * stride)) return i;
    }
  } else {
    for (size_t i = n; i-- > 0;) {
      if (test(base + i * stride)) return i;
    }
  }
  return n;
}

template <bool kForward, typename Cheap, typename Test>
size_t Predicate::Loop4(const std::byte* base, size_t stride, size_t n, Cheap cheap, Test test) {
  // Runs of four are tested without a branch between them; a run that
  // passes is searched again one by one, so the first in scan order still
  // wins.
  size_t done = 0;
  for (; done + 4 <= n; done += 4) {
    const size_t i = kForward ? done : n - done - 4;
    const std::byte* p = base + i * stride;
    if (cheap(p) | cheap(p + stride) | cheap(p + 2 * stride) | cheap(p + 3 * stride)) {
      const size_t hit = Loop<kForward>(p, stride, 4, test);
      if (hit < 4) return i + hit;
    }
  }
  const size_t rest = n - done;
  const size_t start = kForward ? done : 0;
  const size_t hit = Loop<kForward>(base + start * stride, stride, rest, test);
  return hit == rest ? n : start + hit;
}

template <bool kForward, typename Test>
size_t Predicate::Loop4(const std::byte* base, size_t stride, size_t n, Test test) {
  return Loop4<kForward>(base, stride, n, test, test);
}

template <bool kForward>
size_t Predicate::Find(const std::byte* base, size_t stride, size_t n) const {
  if (n == 0) return 0;
  const bool* accept = accept_;
  switch (kind_) {
    case Kind::kConstant:
      return constant_ ? (kForward ? 0 : n - 1) : n;
    case Kind::kFails:
      throw *failure_;
    case Kind::kInteger: {
      const int64_t key = key_i_;
      if (type_ == kTypeInteger) {
        return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
          return accept[Order<int64_t>(DecodeFixed16(f), key) + 1];
        });
      }
      return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
        return accept[Order<int64_t>(DecodeFixed32(f), key) + 1];
      });
    }
    case Kind::kCurrency: {
      const int64_t key = key_i_;
      if (type_ == kTypeInteger) {
        return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
          return accept[Order<int64_t>(int64_t{DecodeFixed16(f)} * 10000, key) + 1];
        });
      }
      if (type_ == kTypeLong) {
        return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
          return accept[Order<int64_t>(int64_t{DecodeFixed32(f)} * 10000, key) + 1];
        });
      }
      return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
        return accept[Order<int64_t>(DecodeFixed64(f), key) + 1];
      });
    }
    case Kind::kReal: {
      const double key = key_d_;
      if (!std::isnan(key)) {
        switch (type_) {
          case kTypeSingle:
            return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
              return accept[OrderRealAgainstNumber<double>(DecodeFloat(f), key) + 1];
            });
          case kTypeDouble:
          case kTypeDate:
            return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
              return accept[OrderRealAgainstNumber<double>(DecodeDouble(f), key) + 1];
            });
          default:
            break;  // integers are never NaN: below
        }
      }
      switch (type_) {
        case kTypeInteger:
          return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
            return accept[OrderReal<double>(DecodeFixed16(f), key) + 1];
          });
        case kTypeLong:
          return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
            return accept[OrderReal<double>(DecodeFixed32(f), key) + 1];
          });
        case kTypeSingle:
          return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
            return accept[OrderReal<double>(DecodeFloat(f), key) + 1];
          });
        default:  // double and date
          return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
            return accept[OrderReal<double>(DecodeDouble(f), key) + 1];
          });
      }
    }
    case Kind::kSingle: {
      const float key = key_f_;
      if (type_ == kTypeSingle) {
        return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
          return accept[OrderReal<float>(DecodeFloat(f), key) + 1];
        });
      }
      return Loop4<kForward>(base, stride, n, [=](const std::byte* f) {
        return accept[OrderReal<float>(static_cast<float>(DecodeDouble(f)), key) + 1];
      });
    }
    case Kind::kText:
      if (equality_) {
        const TextEquality* equality = &*equality_;
        const size_t length = length_ > 0 ? static_cast<size_t>(length_) : 0;
        auto test = [=](const std::byte* f) {
          const char* stored = reinterpret_cast<const char*>(f);
          const bool equal =
              !equality->DiffersAtFirst(stored, length) && equality->EqualStored(stored, length);
          return accept[equal ? 1 : 0];
        };
        if (accept[1] && length >= 2) {
          // "=": most texts are told apart by their first two bytes.
          auto cheap = [=](const std::byte* f) {
            return equality->MayEqualByLeadingPair(reinterpret_cast<const char*>(f));
          };
          return Loop4<kForward>(base, stride, n, cheap, test);
        }
        if (accept[1] && length > 0) {
          auto cheap = [=](const std::byte* f) {
            return equality->MayEqualByLeadingBytes(reinterpret_cast<const char*>(f), length);
          };
          return Loop4<kForward>(base, stride, n, cheap, test);
        }
        return Loop<kForward>(base, stride, n, test);
      }
      [[fallthrough]];
    case Kind::kHead:
    case Kind::kTail:
      return Loop<kForward>(base, stride, n,
                            [this](const std::byte* f) { return TextMatches(f); });
    case Kind::kContains: {
      const char* first = reinterpret_cast<const char*>(base);
      const size_t length = length_ > 0 ? static_cast<size_t>(length_) : 0;
      return kForward ? contains_->FirstIn(first, stride, n, length)
                      : contains_->LastIn(first, stride, n, length);
    }
    case Kind::kGeneric:
      return Loop<kForward>(base, stride, n,
                            [this](const std::byte* f) { return GenericMatches(f); });
  }
  return n;
}

}  // namespace tessel::search
