// One buffered stream for a command's bulk output, a file or standard
// output: the writers append to buffer() and the stream writes it out in
// large pieces, with one check of every write.
#pragma once

#include <string>

namespace tessel::cli {

class Output {
 public:
  // "-" is standard output; any other path is created or truncated. Throws
  // CliFailure when it cannot be.
  explicit Output(const std::string& path);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  std::string& buffer() noexcept { return buffer_; }
  // Writes the buffer out once it holds a large piece.
  void Spill() {
    if (buffer_.size() >= kPiece) Flush();
  }
  // Writes what is left and closes a file; throws CliFailure when any write
  // failed, naming the path.
  void Finish();

 private:
  static constexpr size_t kPiece = 256 * 1024;
  void Flush();

  std::string path_;
  int fd_ = 1;
  std::string buffer_;
  int error_ = 0;  // the first write's errno, 0 while all went well
};

}  // namespace tessel::cli
