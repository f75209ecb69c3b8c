// The two failure-absorbing file-system tests. Each asks the host and turns
// any failure into the answer false; neither ever raises.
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

// True when a file exists at path or one can be created there. The probe file
// is created only where none existed, and is removed again.
bool TesselImpl::IsValidDatabaseName(const std::string& path) {
  if (FileExists(path)) return true;
  host::Handle h = 0;
  try {
    h = env_.FreeHandle();
    env_.CreateProbe(h, path);
  } catch (...) {
    return false;
  }
  try {
    env_.Close(h);
  } catch (...) {
  }
  try {
    env_.Delete(path);
  } catch (...) {
  }
  return true;
}

}  // namespace tessel
