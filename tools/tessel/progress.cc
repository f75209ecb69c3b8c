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
      enabled_(isatty(STDERR_FILENO) == 1 && total > 0),
      start_(Clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() {
  if (shown_) fmt::print(stderr, "\r\033[K");
}

void Progress::Update(int64_t done) {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - start_ < kDelay || now - lastDraw_ < kInterval) return;
  lastDraw_ = now;
  shown_ = true;
  const double fraction = done >= total_ ? 1.0 : static_cast<double>(done) / static_cast<double>(total_);
  const int filled = static_cast<int>(fraction * kWidth);
  const std::string counts =
      unit_ == Unit::kBytes
          ? fmt::format("{:.1f}/{:.1f} MB", static_cast<double>(done) / 1e6, static_cast<double>(total_) / 1e6)
          : fmt::format("{}/{}", done, total_);
  fmt::print(stderr, "\r{} [{:=<{}}{:<{}}] {:3.0f}% {}", label_, "", filled, "", kWidth - filled,
             fraction * 100.0, counts);
  std::fflush(stderr);
}

}  // namespace tessel::cli
