#include "tools/tessel/kept_rows.hpp"

#include <cstring>
#include <span>

namespace tessel::cli {
namespace {

// A row is a number (varint) whose low bit says that the row's count of
// cells follows (a varint), as it does for the first row and wherever the
// count changes, and whose other bits are how many lines after the last
// row's it began; then each cell's length (a varint) and bytes. So a row of
// a CSV input takes at most a byte more than its delimiters and line end
// did, and a JSON row much less than its keys: the rows kept take no more
// room than the input, near enough.
void PutVarint(std::vector<char>& out, uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

uint64_t TakeVarint(const std::vector<char>& in, size_t& at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

}  // namespace

KeptRows::KeptRows(size_t runBytes) : runBytes_(runBytes) {}

void KeptRows::Add(int64_t line, const std::vector<std::string>& row) {
  const size_t before = run_.size();
  const bool count = bytes_ == 0 || row.size() != addedCells_;
  PutVarint(run_, (static_cast<uint64_t>(line - addedLine_) << 1) | (count ? 1 : 0));
  if (count) PutVarint(run_, row.size());
  for (const std::string& cell : row) {
    PutVarint(run_, cell.size());
    run_.insert(run_.end(), cell.begin(), cell.end());
  }
  addedLine_ = line;
  addedCells_ = row.size();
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
  const uint64_t head = TakeVarint(*reading_, at_);
  line_ += static_cast<int64_t>(head >> 1);
  if ((head & 1) != 0) cells_ = static_cast<size_t>(TakeVarint(*reading_, at_));
  row.resize(cells_);
  for (std::string& cell : row) {
    const auto n = static_cast<size_t>(TakeVarint(*reading_, at_));
    cell.assign(reading_->data() + at_, n);
    at_ += n;
  }
  bytesRead_ += static_cast<int64_t>(at_ - start);
  return true;
}

}  // namespace tessel::cli
