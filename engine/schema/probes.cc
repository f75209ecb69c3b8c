// The failure-absorbing file-system test: it asks the host and turns any
// failure into the answer false; it never raises.
#include "engine/database/tessel_impl.hpp"

namespace tessel {

// A database can be said to exist wherever the host reports an attribute word
// other than a plain folder's 16. A folder with another bit set counts.
bool TesselImpl::FileExists(const std::string& path) {
  try {
    return env_.Attributes(path) != host::kAttrFolder;
  } catch (...) {
    return false;
  }
}

}  // namespace tessel
