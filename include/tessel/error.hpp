// tessel::Error: the error record every failure of Tessel carries, and the
// one exception type that carries it (number, source, description, help file,
// help context). Inside the process a failure travels as a thrown
// tessel::Error; the dispatch boundary and the bus hand the record on
// unchanged.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace tessel {

struct ErrorRecord {
  int32_t number = 0;
  std::string source;
  std::string description;
  std::string helpFile;
  int32_t helpContext = 0;

  friend bool operator==(const ErrorRecord&, const ErrorRecord&) = default;
};

class Error : public std::exception {
 public:
  explicit Error(ErrorRecord record);
  Error(int32_t number, std::string source, std::string description,
        std::string helpFile = {}, int32_t helpContext = 0);

  const ErrorRecord& record() const noexcept { return record_; }
  int32_t number() const noexcept { return record_.number; }
  const std::string& source() const noexcept { return record_.source; }
  const std::string& description() const noexcept { return record_.description; }
  const std::string& helpFile() const noexcept { return record_.helpFile; }
  int32_t helpContext() const noexcept { return record_.helpContext; }

  const char* what() const noexcept override { return record_.description.c_str(); }

 private:
  ErrorRecord record_;
};

}  // namespace tessel
