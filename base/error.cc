/*
 * Both constructors fill the single record an Error holds, taking their arguments by value and
 * moving them into place.
 */
#include "tessel/error.hpp"

#include <utility>

namespace tessel {

Error::Error(ErrorRecord record) : record_(std::move(record)) {}

Error::Error(int32_t number, std::string source, std::string description,
             std::string helpFile, int32_t helpContext)
    : record_{number, std::move(source), std::move(description), std::move(helpFile),
              helpContext} {}

}  // namespace tessel
