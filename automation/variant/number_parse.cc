#include "automation/variant/number_parse.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "automation/variant/locale.hpp"

namespace tessel {
namespace {

// Exponents beyond this are clamped: every digit string the parser accepts
// then still overflows or underflows every target as the true value would.
constexpr int64_t kExponentClamp = 100000000;

// The cast matters: where char is signed, the no-break space 0xA0 is negative and would match no
// case.
bool IsBlank(char c) {
  switch (static_cast<unsigned char>(c)) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case 0xA0:
      return true;
    default:
      return false;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A cursor over text it does not own. Past the end, peek gives a NUL, which is neither blank nor
// digit, so the scanning loops stop there without a separate end test.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool done() const { return pos_ >= text_.size(); }
  char peek() const { return done() ? '\0' : text_[pos_]; }
  char peekAt(size_t ahead) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void skip(size_t n = 1) { pos_ += n; }
  // An empty string is refused, because matching it would consume nothing and the trailing loop of
  // ParseNumber would spin for ever under a locale without a currency symbol.
  bool take(std::string_view s) {
    if (s.empty() || text_.substr(pos_).substr(0, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  void skipBlanks() {
    while (!done() && IsBlank(text_[pos_])) ++pos_;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::optional<ParsedNumber> ParseRadix(Reader& r) {
  ParsedNumber n;
  n.radix = true;
  const char kind = r.peekAt(1);
  const int base = (kind == 'H' || kind == 'h') ? 16 : 8;
  r.skip(2);
  int count = 0;
  for (;; ++count) {
    const char c = r.peek();
    int d;
    if (IsDigit(c)) d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    if (d >= base) break;
    // Tested before multiplying: sixteen F digits still fit, and a seventeenth sets the flag. The
    // value then wraps, so it means nothing once radixOverflow is set.
    if (n.radixValue > (std::numeric_limits<uint64_t>::max() - d) / base) n.radixOverflow = true;
    n.radixValue = n.radixValue * base + d;
    r.skip();
  }
  r.skipBlanks();
  if (count == 0 || !r.done()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<ParsedNumber> ParseNumber(std::string_view text, const Locale& locale) {
  Reader r(text);
  r.skipBlanks();
  if (r.peek() == '&') {
    const char kind = r.peekAt(1);
    // Runs before a sign is looked for, so -&H1 goes the decimal way, finds no digit and is
    // refused.
    if (kind == 'H' || kind == 'h' || kind == 'O' || kind == 'o') return ParseRadix(r);
    return std::nullopt;
  }

  ParsedNumber n;
  const std::string& currency = locale.currencySymbol;
  const char decimal = locale.decimalSeparator;
  const char thousands = locale.thousandsSeparator;
  bool sign = false;
  bool paren = false;
  bool leadingCurrency = false;

  // One sign, before the digits or after them.
  const auto takeSign = [&](char c) {
    if ((c != '+' && c != '-') || sign) return false;
    sign = true;
    n.negative = c == '-';
    r.skip();
    return true;
  };

  for (;;) {
    const char c = r.peek();
    if (IsBlank(c)) {
      r.skip();
    } else if (takeSign(c)) {
    } else if (c == '(' && !paren) {
      paren = true;
      r.skip();
    } else if (!leadingCurrency && r.take(currency)) {
      leadingCurrency = true;
    } else {
      break;
    }
  }

  std::string digits;
  int64_t fractionDigits = 0;
  bool anyDigit = false;
  bool decimalSeen = false;
  for (;;) {
    const char c = r.peek();
    if (IsDigit(c)) {
      anyDigit = true;
      digits.push_back(c);
      if (decimalSeen) ++fractionDigits;
      r.skip();
    } else if (c == decimal && !decimalSeen) {
      decimalSeen = true;
      r.skip();
    } else if (thousands != '\0' && c == thousands && anyDigit && !decimalSeen) {
      r.skip();
    } else {
      break;
    }
  }
  if (!anyDigit) return std::nullopt;

  int64_t exponent = 0;
  if (r.peek() == 'E' || r.peek() == 'e') {
    r.skip();
    bool negativeExponent = false;
    if (r.peek() == '+' || r.peek() == '-') {
      negativeExponent = r.peek() == '-';
      r.skip();
    }
    if (!IsDigit(r.peek())) return std::nullopt;
    while (IsDigit(r.peek())) {
      // Stops growing from 100000000 on, so it stays below 10^9 and cannot overflow, while the
      // loop still consumes the remaining digits.
      if (exponent < kExponentClamp) exponent = exponent * 10 + (r.peek() - '0');
      r.skip();
    }
    if (negativeExponent) exponent = -exponent;
  }

  bool closed = false;
  while (!r.done()) {
    const char c = r.peek();
    if (IsBlank(c)) {
      r.skip();
    } else if (takeSign(c)) {
    } else if (c == ')' && paren && !closed) {
      closed = true;
      r.skip();
    } else if (r.take(currency)) {
    } else {
      return std::nullopt;
    }
  }
  if (paren) {
    // Parentheses already mean negative, so (-5) is refused, as is an unclosed (5.
    if (!closed || sign) return std::nullopt;
    n.negative = true;
  }

  size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) {
    n.negative = false;
    return n;
  }
  const size_t last = digits.find_last_not_of('0');
  // For 1200.50 the digits are 120050, with 2 after the point and one trailing zero: 0 - 2 + 1 =
  // -1, giving 12005 x 10^-1. This sum and the tail cut use positions in the untrimmed string, so
  // both come before the front is erased.
  n.exponent = exponent - fractionDigits + static_cast<int64_t>(digits.size() - 1 - last);
  digits.erase(last + 1);
  digits.erase(0, first);
  n.digits = std::move(digits);
  return n;
}

namespace {


template <typename T>
T ReadBinary(const ParsedNumber& n) {
  if (n.radix) return n.radixOverflow ? std::numeric_limits<T>::infinity() : static_cast<T>(n.radixValue);
  if (n.digits.empty()) return 0;
  // Far outside any binary range: decide without reading (from_chars would).
  const int64_t magnitude = n.exponent + static_cast<int64_t>(n.digits.size());
  // The value lies from 10^(magnitude-1) up to but not including 10^magnitude: 459.95 is 45995 x
  // 10^-2 and has magnitude 3.
  T value;
  if (magnitude > 400) {
    value = std::numeric_limits<T>::infinity();
  } else if (magnitude < -400) {
    value = 0;
  } else {
    // "<digits>e<exponent>", on the stack for the usual short texts.
    std::string heap;
    char stack[96];
    char* buf = stack;
    const size_t need = n.digits.size() + 32;
    if (need > sizeof stack) {
      heap.resize(need);
      buf = heap.data();
    }
    std::memcpy(buf, n.digits.data(), n.digits.size());
    char* end = buf + n.digits.size();
    *end++ = 'e';
    end = std::to_chars(end, buf + need, n.exponent).ptr;
    auto [ptr, ec] = std::from_chars(buf, end, value);
    // from_chars leaves value unset in this case, so it must be assigned here; the sign of
    // magnitude tells overflow from underflow.
    if (ec == std::errc::result_out_of_range) {
      value = magnitude > 0 ? std::numeric_limits<T>::infinity() : 0;
    }
  }
  return n.negative ? -value : value;
}

}  // namespace

double ToDouble(const ParsedNumber& n) { return ReadBinary<double>(n); }
float ToSingle(const ParsedNumber& n) { return ReadBinary<float>(n); }

// Unsigned and wide enough for 19 digits times 10^4 and any 64-bit radix
// value times 10^4 (unsigned: its arithmetic is defined for every operand).
__extension__ typedef unsigned __int128 Uint128;

std::optional<int64_t> ToScaledInteger(const ParsedNumber& n, int scale) {
  Uint128 magnitude = 0;
  if (n.radix) {
    if (n.radixOverflow) return std::nullopt;
    magnitude = n.radixValue;
    for (int i = 0; i < scale; ++i) magnitude *= 10;
  } else if (!n.digits.empty()) {
    const int64_t shift = n.exponent + scale;  // value = digits x 10^shift
    const auto len = static_cast<int64_t>(n.digits.size());
    // The whole part would have at least 20 digits, beyond 64 bits; leaving here also bounds the
    // loops below.
    if (len + shift > 19) return std::nullopt;
    // With scale 4, 1.00015 is 100015 x 10^-5, so shift is -1 and keep is 5: 10001 is kept, the
    // dropped 5 is an exact half, and the odd 10001 becomes 10002. 1.00005 stays at 10000.
    const int64_t keep = len + std::min<int64_t>(shift, 0);  // digits left of the point
    for (int64_t i = 0; i < keep; ++i) magnitude = magnitude * 10 + static_cast<unsigned>(n.digits[i] - '0');
    for (int64_t i = 0; i < shift; ++i) magnitude *= 10;
    // A negative keep means a scaled value below 0.1, which stays 0 without entering the branch.
    if (keep >= 0 && keep < len) {
      // Round half to even on the dropped digits; digits never ends in 0, so
      // more than one dropped digit means "above half" when the first is 5.
      const int firstDropped = n.digits[keep] - '0';
      const bool half = firstDropped == 5 && keep + 1 == len;
      const bool above = firstDropped > 5 || (firstDropped == 5 && keep + 1 < len);
      if (above || (half && (magnitude & 1) != 0)) ++magnitude;
    }
  }
  constexpr Uint128 kMax = static_cast<Uint128>(std::numeric_limits<int64_t>::max());
  if (n.negative) {
    // The negative side reaches one further than the positive. 2^63 has no positive int64_t to
    // negate, so the minimum is returned directly.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

}  // namespace tessel
