/*
 * Redraws one line of standard error in place: a carriage return goes back to its start and the
 * new text overwrites the old. Update may be called as often as the work likes, because it drops
 * calls that come too early or too close together. The destructor erases the line if one was
 * drawn.
 */
#include "tools/tessel/progress.hpp"

#include <fmt/core.h>
#include <unistd.h>

#include <cstdio>

namespace tessel::cli {
namespace {
constexpr auto kDelay = std::chrono::milliseconds(500);    // short work shows no bar
constexpr auto kInterval = std::chrono::milliseconds(100);  // redraw at most this often
constexpr int kWidth = 40;
}  // namespace

Progress::Progress(std::string label, int64_t total, Unit unit)
    : label_(std::move(label)),
      total_(total),
      unit_(unit),
      enabled_(isatty(STDERR_FILENO) == 1),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
  // Guarded by shown_, so redirected output and short work get no escape bytes.
  if (shown_) fmt::print(stderr, "\r\033[K");
}

void Progress::Update(int64_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < kDelay || now - lastDraw_ < kInterval) return;
  lastDraw_ = now;
  shown_ = true;
  const auto amount = [&](int64_t n) {
    return unit_ == Unit::kBytes ? fmt::format("{:.1f}", static_cast<double>(n) / 1e6) : fmt::format("{}", n);
  };
  if (total_ <= 0) {
    fmt::print(stderr, "\r{} {}{}\033[K", label_, amount(done), unit_ == Unit::kBytes ? " MB" : "");
    std::fflush(stderr);
    return;
  }
  // Held at 1.0 once done reaches the total, or filled could pass kWidth and make the padding
  // width negative. With 1250 of 5000 the fraction is 0.25: 10 columns of '=' and 30 blanks.
  const double fraction = done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
  const int filled = static_cast<int>(fraction * kWidth);
  const std::string counts =
      fmt::format("{}/{}{}", amount(done), amount(total_), unit_ == Unit::kBytes ? " MB" : "");
  fmt::print(stderr, "\r{} [{:=<{}}{:<{}}] {:3.0f}% {}", label_, "", filled, "", kWidth - filled,
             fraction * 100.0, counts);
  std::fflush(stderr);
}

}  // namespace tessel::cli
