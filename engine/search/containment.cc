#include "engine/search/containment.hpp"

#include <algorithm>
#include <atomic>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TESSEL_WIDE_STEPS 1
#endif

#include "engine/records/field_codec.hpp"

namespace tessel::search {

namespace {

std::atomic<bool> g_wide_steps_allowed{true};

#if defined(TESSEL_WIDE_STEPS)
bool ProcessorHasWideSteps() noexcept {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

// Texts of 2 to 32 bytes, each read as one 32-byte step (and the step one
// byte on), for an item of two bytes or more: every position where the
// item's first two bytes stand, in either case, is tested in full. Scans
// the n texts at base, stride apart, upwards or downwards, and returns the
// index of the first in that order that holds the item, or n. Each text's
// reads take 33 bytes from its start, which the caller keeps inside the
// block.
struct WidePairs {
  unsigned char first[2], second[2];
  const unsigned char* item;  // folded
  size_t size;                // of the item, 2 or more
  const unsigned char* fold;
};

[[gnu::target("avx2")]] size_t WideScan(const WidePairs& p, const char* base, size_t stride,
                                        size_t n, size_t length, bool forward) {
  const __m256i f0 = _mm256_set1_epi8(static_cast<char>(p.first[0]));
  const __m256i f1 = _mm256_set1_epi8(static_cast<char>(p.first[1]));
  const __m256i s0 = _mm256_set1_epi8(static_cast<char>(p.second[0]));
  const __m256i s1 = _mm256_set1_epi8(static_cast<char>(p.second[1]));
  // The positions an occurrence can start at: 0 .. length - size.
  const uint32_t starts = static_cast<uint32_t>((uint64_t{1} << (length - p.size + 1)) - 1);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = forward ? k : n - 1 - k;
    const char* text = base + i * stride;
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 1));
    const __m256i hit = _mm256_and_si256(_mm256_or_si256(_mm256_cmpeq_epi8(c, f0), _mm256_cmpeq_epi8(c, f1)),
                                         _mm256_or_si256(_mm256_cmpeq_epi8(d, s0), _mm256_cmpeq_epi8(d, s1)));
    uint32_t mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit)) & starts;
    while (mask != 0) [[unlikely]] {
      const auto* at = reinterpret_cast<const unsigned char*>(text) + __builtin_ctz(mask);
      size_t j = 2;
      while (j < p.size && p.fold[at[j]] == p.item[j]) ++j;
      if (j == p.size) return i;
      mask &= mask - 1;
    }
  }
  return n;
}
#endif

// The bytes that fold to `folded`, into out[0..1]; false when there are more.
bool CaseVariants(const std::array<unsigned char, 256>& fold, unsigned char folded,
                  unsigned char out[2]) {
  int count = 0;
  for (int b = 0; b < 256; ++b) {
    if (fold[b] != folded) continue;
    if (count == 2) return false;
    out[count++] = static_cast<unsigned char>(b);
  }
  if (count == 1) out[1] = out[0];
  return count > 0;
}

}  // namespace

Containment::Containment(std::string_view item)
    : fold_(CaseFoldTable()), folded_(FoldCase(item)), trimmed_(item) {
  searches_stored_ = !item.empty() && item.front() != ' ' && item.back() != ' ';
  if (!searches_stored_) return;
  const auto first = static_cast<unsigned char>(folded_[0]);
  const auto second = static_cast<unsigned char>(folded_.size() > 1 ? folded_[1] : folded_[0]);
  vectors_ = CaseVariants(fold_, first, first_) && CaseVariants(fold_, second, second_);
}

bool Containment::MatchesAt(const char* at) const {
  for (size_t k = 1; k < folded_.size(); ++k) {
    if (fold_[static_cast<unsigned char>(at[k])] != static_cast<unsigned char>(folded_[k])) return false;
  }
  return true;
}

// The item's first and second bytes in both cases, in every lane; built
// once per scan so that they stay in registers from record to record.
struct Containment::Vectors {
#if defined(__SSE2__)
  __m128i f0, f1, s0, s1;
#endif
};

// Inlined into the scan's loop, where the vectors stay in registers.
[[gnu::always_inline]] inline bool Containment::FoundFrom(const char* text, size_t length,
                                                          const Vectors* v) const {
  const size_t n = folded_.size();
  if (length < n) return false;
  const size_t last = length - n;  // the last position an occurrence can start at
#if defined(__SSE2__)
  // Sixteen positions at a time, keeping those where the item's first byte
  // (and, for longer items, its second) stands in either case.
  const bool pairs = n >= 2;
  const size_t span = pairs ? 17 : 16;  // bytes one step reads
  if (v != nullptr && length >= span) {
    const __m128i f0 = v->f0;
    const __m128i f1 = v->f1;
    const __m128i s0 = v->s0;
    const __m128i s1 = v->s1;
    for (size_t base = 0;; base += 16) {
      // The last step overlaps the one before rather than reading past the field.
      if (base + span > length) base = length - span;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base));
      __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(c, f0), _mm_cmpeq_epi8(c, f1));
      if (pairs) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base + 1));
        hit = _mm_and_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(d, s0), _mm_cmpeq_epi8(d, s1)));
      }
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
      while (mask != 0) {
        const size_t pos = base + static_cast<size_t>(__builtin_ctz(mask));
        if (pos <= last && MatchesAt(text + pos)) return true;
        mask &= mask - 1;
      }
      if (base + span >= length) return false;
    }
  }
#endif
  const auto first = static_cast<unsigned char>(folded_[0]);
  for (size_t pos = 0; pos <= last; ++pos) {
    if (fold_[static_cast<unsigned char>(text[pos])] == first && MatchesAt(text + pos)) return true;
  }
  return false;
}

bool Containment::FoundInStored(const char* field, size_t length) const {
  return Scan<true>(field, 0, 1, length) == 0;
}

void Containment::AllowWideSteps(bool allow) noexcept { g_wide_steps_allowed = allow; }

template <bool kForward>
size_t Containment::Scan(const char* base, size_t stride, size_t n, size_t length) const {
#if defined(TESSEL_WIDE_STEPS)
  const size_t size = folded_.size();
  if (vectors_ && searches_stored_ && size >= 2 && length >= size && length <= 32 &&
      g_wide_steps_allowed.load(std::memory_order_relaxed) && ProcessorHasWideSteps()) {
    // The records whose 33 bytes from their start lie inside the block (all
    // but the last one or two); the others take the narrow steps.
    size_t wide = 0;
    if (n > 0 && stride > 0) {
      const size_t end = (n - 1) * stride + length;
      if (end >= 33) wide = std::min(n, (end - 33) / stride + 1);
    }
    const WidePairs pairs{{first_[0], first_[1]},
                          {second_[0], second_[1]},
                          reinterpret_cast<const unsigned char*>(folded_.data()),
                          size,
                          fold_.data()};
    const char* rest = base + wide * stride;
    if constexpr (kForward) {
      const size_t hit = WideScan(pairs, base, stride, wide, length, true);
      if (hit < wide) return hit;
      const size_t tail = ScanNarrow<true>(rest, stride, n - wide, length);
      return tail < n - wide ? wide + tail : n;
    } else {
      const size_t tail = ScanNarrow<false>(rest, stride, n - wide, length);
      if (tail < n - wide) return wide + tail;
      const size_t hit = WideScan(pairs, base, stride, wide, length, false);
      return hit < wide ? hit : n;
    }
  }
#endif
  return ScanNarrow<kForward>(base, stride, n, length);
}

template <bool kForward>
size_t Containment::ScanNarrow(const char* base, size_t stride, size_t n, size_t length) const {
  if (!searches_stored_) {
    for (size_t k = 0; k < n; ++k) {
      const size_t i = kForward ? k : n - 1 - k;
      if (trimmed_.FoundIn(TrimSpaces(std::string_view(base + i * stride, length)))) return i;
    }
    return n;
  }
  Vectors vectors;
  const Vectors* v = nullptr;
#if defined(__SSE2__)
  if (vectors_) {
    vectors.f0 = _mm_set1_epi8(static_cast<char>(first_[0]));
    vectors.f1 = _mm_set1_epi8(static_cast<char>(first_[1]));
    vectors.s0 = _mm_set1_epi8(static_cast<char>(second_[0]));
    vectors.s1 = _mm_set1_epi8(static_cast<char>(second_[1]));
    v = &vectors;
  }
#endif
#if defined(__SSE2__)
  // Fields of 17 to 32 bytes and items of two bytes or more: two windows of
  // sixteen starting positions, one at each end of the field, cover every
  // place an occurrence can start; a record is searched properly only when
  // the item's first two bytes stand together somewhere in it.
  if (v != nullptr && folded_.size() >= 2 && length >= 17 && length <= 32) {
    const __m128i f0 = v->f0;
    const __m128i f1 = v->f1;
    const __m128i s0 = v->s0;
    const __m128i s1 = v->s1;
    auto pairs = [&](const char* at) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
      return _mm_and_si128(_mm_or_si128(_mm_cmpeq_epi8(c, f0), _mm_cmpeq_epi8(c, f1)),
                           _mm_or_si128(_mm_cmpeq_epi8(d, s0), _mm_cmpeq_epi8(d, s1)));
    };
    for (size_t k = 0; k < n; ++k) {
      const size_t i = kForward ? k : n - 1 - k;
      const char* text = base + i * stride;
      const __m128i hit = _mm_or_si128(pairs(text), pairs(text + length - 17));
      if (_mm_movemask_epi8(hit) != 0 && FoundFrom(text, length, v)) [[unlikely]] return i;
    }
    return n;
  }
#endif
  for (size_t k = 0; k < n; ++k) {
    const size_t i = kForward ? k : n - 1 - k;
    if (FoundFrom(base + i * stride, length, v)) return i;
  }
  return n;
}

size_t Containment::FirstIn(const char* base, size_t stride, size_t n, size_t length) const {
  return Scan<true>(base, stride, n, length);
}

size_t Containment::LastIn(const char* base, size_t stride, size_t n, size_t length) const {
  return Scan<false>(base, stride, n, length);
}

}  // namespace tessel::search
