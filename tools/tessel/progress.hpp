// A progress bar on standard error, shown only when standard error is a
// terminal and the work has already taken a noticeable time. Work of no
// known size (an input from a pipe) shows its count alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tessel::cli {

class Progress {
 public:
  // What the counts count: shown as "1234/5000" records or "1.2/5.0 MB".
  enum class Unit { kRecords, kBytes };

  // `total` 0 (or less) when not known.
  Progress(std::string label, int64_t total, Unit unit = Unit::kRecords);
  ~Progress();  // clears the bar
  void Update(int64_t done);

 private:
  using Clock = std::chrono::steady_clock;
  std::string label_;
  int64_t total_;
  Unit unit_;
  bool enabled_;
  bool shown_ = false;
  Clock::time_point start_;
  Clock::time_point lastDraw_;
};

}  // namespace tessel::cli
