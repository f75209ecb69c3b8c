// Throughput of number and date reading, text forms and text comparison,
// each beside a plain C library baseline run on the same inputs in the same
// process. The ratios at the end (ours / baseline, per item) are the result;
// absolute times on a shared machine are not.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "automation/variant/case_fold.hpp"
#include "automation/variant/collation.hpp"
#include "automation/variant/locale.hpp"
#include "automation/variant/variant.hpp"

namespace {

using tessel::Variant;

// One benchmark iteration walks a whole list of this length, so the reported times are per 1024
// items. Ours and the baseline share the count, and their quotient is therefore also the ratio per
// item.
constexpr int kItems = 1024;

// Built on the first call and shared afterwards, so the benchmarks that read or format numbers all
// work on the same values. The fixed seed repeats them from run to run.
const std::vector<double>& Doubles() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(1);
    std::vector<double> v;
    std::uniform_real_distribution<double> mantissa(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-20, 20);
    // The exponent spreads the magnitudes so that both text forms occur: 123456.5 with exponent 0
    // prints as 123456.5 under %.15g, with exponent 20 as 1.234565e+25.
    for (int i = 0; i < kItems; ++i) v.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    return v;
  }();
  return values;
}

const std::vector<std::string>& DoubleTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> t;
    char buf[64];
    for (double d : Doubles()) {
      std::snprintf(buf, sizeof buf, "%.15g", d);
      t.emplace_back(buf);
    }
    return t;
  }();
  return texts;
}

// Whole days with the time of day as a fraction: day 2 and second 43200 give 2.5, noon of that
// day. The seconds stop at 86399, so the fraction stays below 1.
const std::vector<double>& Serials() {
  static const std::vector<double> values = [] {
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<int> day(1, 73000);
    std::uniform_int_distribution<int> second(0, 86399);
    std::vector<double> v;
    for (int i = 0; i < kItems; ++i) v.push_back(day(rng) + second(rng) / 86400.0);
    return v;
  }();
  return values;
}

const std::vector<std::string>& DateTexts() {
  static const std::vector<std::string> texts = [] {
    // The list is made once, by whichever benchmark asks first, so the locale is set here and not
    // left to the caller. The strptime baseline reads these texts with a fixed format.
    tessel::ScopedLocale en("C");
    std::vector<std::string> t;
    for (double s : Serials()) t.push_back(Variant::Date(s).ToText());
    return t;
  }();
  return texts;
}

// Names as a text field holds them: mixed case, some accented.
std::vector<std::string> Names(bool accented, unsigned seed) {
  // The moduli below, 10 and 4, are the lengths of these two arrays and must change with them.
  static const char* kSyllables[] = {"ma", "Ri", "son", "EL", "ber", "ta", "Lo", "vic", "ken", "Du"};
  static const char* kAccented[] = {"\xE9", "\xFC", "\xC4", "\xF6"};
  std::mt19937 rng(seed);
  std::vector<std::string> names;
  for (int i = 0; i < kItems; ++i) {
    // The shared beginning makes a comparison pass five equal bytes before two names can differ.
    std::string s = "Smith";
    // Two to four syllables; the start value is drawn once per name, before the loop runs.
    for (int k = 2 + static_cast<int>(rng() % 3); k > 0; --k) s += kSyllables[rng() % 10];
    // Adds one byte above 0x7F at the end. The extra draw also shifts the generator, so the
    // accented list is not the plain list with endings added.
    if (accented) s += kAccented[rng() % 4];
    names.push_back(s);
  }
  return names;
}

void BM_ParseDouble_Variant(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  // The Variants are built before the loop, so only the conversion is timed.
  std::vector<Variant> texts(DoubleTexts().begin(), DoubleTexts().end());
  for (auto _ : state) {
    for (const Variant& v : texts) benchmark::DoNotOptimize(v.ToR8());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
void BM_ParseDouble_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& t : DoubleTexts()) benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_FormatDouble_Variant(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  for (auto _ : state) {
    // Here making the Variant is part of the timed work, along with its text.
    for (double d : Doubles()) benchmark::DoNotOptimize(Variant(d).ToText());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
void BM_FormatDouble_Snprintf(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    for (double d : Doubles()) {
      std::snprintf(buf, sizeof buf, "%.15g", d);
      // Copying into a string charges the baseline for producing a string too, not just for
      // filling the stack buffer.
      benchmark::DoNotOptimize(std::string(buf));
    }
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ParseDate_Variant(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  std::vector<Variant> texts(DateTexts().begin(), DateTexts().end());
  for (auto _ : state) {
    for (const Variant& v : texts) benchmark::DoNotOptimize(v.ToDate());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
void BM_ParseDate_Strptime(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& t : DateTexts()) {
      // Cleared for each text, since strptime sets just the fields its format names.
      std::tm tm{};
      benchmark::DoNotOptimize(strptime(t.c_str(), "%m/%d/%Y %I:%M:%S %p", &tm));
      benchmark::DoNotOptimize(tm);
    }
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_FormatDate_Variant(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  for (auto _ : state) {
    for (double s : Serials()) benchmark::DoNotOptimize(Variant::Date(s).ToText());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
void BM_FormatDate_Strftime(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    for (double s : Serials()) {
      // Turns a serial into Unix seconds: 25569 maps to 0, the start of 1970, and 25569.5 to
      // 43200, its noon. Earlier serials go negative; serial 1 gives about -2.2 billion, which
      // needs a 64-bit time_t.
      const auto t = static_cast<std::time_t>((s - 25569.0) * 86400.0);
      std::tm tm{};
      gmtime_r(&t, &tm);
      std::strftime(buf, sizeof buf, "%m/%d/%Y %I:%M:%S %p", &tm);
      benchmark::DoNotOptimize(std::string(buf));
    }
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

// One item compared against many values, as a find does.
template <bool kAccented>
void BM_CompareText_Comparer(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  const auto values = Names(kAccented, 3);
  // Built once outside the loop, so its construction is not timed. The item comes from seed 4, a
  // different list from the values searched.
  const tessel::TextComparer comparer(Names(kAccented, 4)[0]);
  for (auto _ : state) {
    for (const std::string& v : values) benchmark::DoNotOptimize(comparer.Compare(v));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
template <bool kAccented>
void BM_CompareText_Pairs(benchmark::State& state) {
  tessel::ScopedLocale en("C");
  // Seeds 3 and 5 are the ones the memcmp baseline uses, so index i names the same pair in both.
  const auto a = Names(kAccented, 3);
  const auto b = Names(kAccented, 5);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) benchmark::DoNotOptimize(tessel::CompareText(a[i], b[i]));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
template <bool kAccented>
void BM_CompareText_Memcmp(benchmark::State& state) {
  const auto a = Names(kAccented, 3);
  const auto b = Names(kAccented, 5);
  for (auto _ : state) {
    for (int i = 0; i < kItems; ++i) {
      // The shorter length keeps memcmp inside both strings. Names that differ just in length
      // compare equal here, which is fine for a baseline that measures the cost of touching the
      // bytes.
      benchmark::DoNotOptimize(std::memcmp(a[i].data(), b[i].data(), std::min(a[i].size(), b[i].size())));
    }
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_ContainsIgnoringCase_Finder(benchmark::State& state) {
  const auto values = Names(true, 3);
  // A name holding "ta" followed by "Lo" contains this text when case is ignored.
  const tessel::CaseInsensitiveFinder finder("TAL");
  for (auto _ : state) {
    for (const std::string& v : values) benchmark::DoNotOptimize(finder.FoundIn(v));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}
void BM_ContainsIgnoringCase_Memmem(benchmark::State& state) {
  const auto values = Names(true, 3);
  for (auto _ : state) {
    // No syllable has a small l, so this exact search never matches and has to rule out every name
    // in full.
    for (const std::string& v : values) benchmark::DoNotOptimize(memmem(v.data(), v.size(), "tal", 3));
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_ParseDouble_Variant);
BENCHMARK(BM_ParseDouble_Strtod);
BENCHMARK(BM_FormatDouble_Variant);
BENCHMARK(BM_FormatDouble_Snprintf);
BENCHMARK(BM_ParseDate_Variant);
BENCHMARK(BM_ParseDate_Strptime);
BENCHMARK(BM_FormatDate_Variant);
BENCHMARK(BM_FormatDate_Strftime);
// The templates get plain names here because the reporter looks results up by exact name. Options
// that add a suffix to the name, such as UseRealTime, would make the lookup miss and drop the
// ratio line.
BENCHMARK(BM_CompareText_Comparer<false>)->Name("BM_CompareTextAscii_Comparer");
BENCHMARK(BM_CompareText_Pairs<false>)->Name("BM_CompareTextAscii_Pairs");
BENCHMARK(BM_CompareText_Memcmp<false>)->Name("BM_CompareTextAscii_Memcmp");
BENCHMARK(BM_CompareText_Comparer<true>)->Name("BM_CompareTextAccented_Comparer");
BENCHMARK(BM_CompareText_Pairs<true>)->Name("BM_CompareTextAccented_Pairs");
BENCHMARK(BM_CompareText_Memcmp<true>)->Name("BM_CompareTextAccented_Memcmp");
BENCHMARK(BM_ContainsIgnoringCase_Finder);
BENCHMARK(BM_ContainsIgnoringCase_Memmem);

// Prints the usual table, then each of ours as a ratio to the baseline of
// its group (the benchmark whose name ends in the baseline's suffix).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Stores the time per iteration under the full name. With repetitions, the runs of one
    // benchmark share a name and the last one stays.
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  // Runs after the last benchmark, when both sides of each pair have been recorded.
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The memcmp results each serve two pairs, the prepared comparer and the pairwise comparison.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_ParseDouble_Variant", "BM_ParseDouble_Strtod"},
        {"BM_FormatDouble_Variant", "BM_FormatDouble_Snprintf"},
        {"BM_ParseDate_Variant", "BM_ParseDate_Strptime"},
        {"BM_FormatDate_Variant", "BM_FormatDate_Strftime"},
        {"BM_CompareTextAscii_Comparer", "BM_CompareTextAscii_Memcmp"},
        {"BM_CompareTextAscii_Pairs", "BM_CompareTextAscii_Memcmp"},
        {"BM_CompareTextAccented_Comparer", "BM_CompareTextAccented_Memcmp"},
        {"BM_CompareTextAccented_Pairs", "BM_CompareTextAccented_Memcmp"},
        {"BM_ContainsIgnoringCase_Finder", "BM_ContainsIgnoringCase_Memmem"},
    };
    std::printf("\nratio (ours / baseline, time per item):\n");
    for (auto [ours, base] : pairs) {
      auto o = times_.find(ours);
      auto b = times_.find(base);
      // A filter can leave out either side of a pair; such a pair is skipped, as is a baseline
      // time of zero, which cannot be divided by.
      if (o == times_.end() || b == times_.end() || b->second <= 0) continue;
      // Above 1 means ours is slower: 300 ns against 200 ns prints 1.50.
      std::printf("  %-34s / %-32s %8.2f\n", ours, base, o->second / b->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// Initialize has to come first, as it takes the library's flags, the filter among them, out of
// argv. The reporter passed in replaces the default console one and prints the ratios before
// RunSpecifiedBenchmarks returns.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
