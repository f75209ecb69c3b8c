#include "tools/tessel/kept_rows.hpp"

#include <cstring>
#include <span>

namespace tessel::cli {
namespace {

// A row is its line (8 bytes), its number of cells (4), then each cell's
// length (4) and bytes, in the machine's byte order: the bytes never leave
// this process.
template <typename T>
void Put(std::vector<char>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

template <typename T>
T Take(const std::vector<char>& in, size_t& at) {
  T value;
  std::memcpy(&value, in.data() + at, sizeof value);
  at += sizeof value;
  return value;
}

}  // namespace

KeptRows::KeptRows(size_t runBytes) : runBytes_(runBytes) {}

void KeptRows::Add(int64_t line, const std::vector<std::string>& row) {
  const size_t before = run_.size();
  Put<int64_t>(run_, line);
  Put<uint32_t>(run_, static_cast<uint32_t>(row.size()));
  for (const std::string& cell : row) {
    Put<uint32_t>(run_, static_cast<uint32_t>(cell.size()));
    run_.insert(run_.end(), cell.begin(), cell.end());
  }
  bytes_ += static_cast<int64_t>(run_.size() - before);
  if (run_.size() >= runBytes_) {
    spill_.Write(std::as_bytes(std::span(run_)));
    spilledRuns_.push_back(run_.size());
    run_.clear();
  }
}

bool KeptRows::Next(std::vector<std::string>& row) {
  while (reading_ == nullptr || at_ == reading_->size()) {
    if (nextSpilled_ < spilledRuns_.size()) {
      back_.resize(spilledRuns_[nextSpilled_++]);
      spill_.Read(std::as_writable_bytes(std::span(back_)));
      reading_ = &back_;
    } else if (!lastRunRead_) {
      lastRunRead_ = true;
      reading_ = &run_;
    } else {
      return false;
    }
    at_ = 0;
  }
  const size_t start = at_;
  line_ = Take<int64_t>(*reading_, at_);
  row.resize(Take<uint32_t>(*reading_, at_));
  for (std::string& cell : row) {
    const uint32_t n = Take<uint32_t>(*reading_, at_);
    cell.assign(reading_->data() + at_, n);
    at_ += n;
  }
  bytesRead_ += static_cast<int64_t>(at_ - start);
  return true;
}

}  // namespace tessel::cli
