// What `tessel --version` says: the program's version and build, and the
// rules its text follows (the code page of the files, the ICU whose
// collation orders text).
#pragma once

#include <string>

namespace tessel::cli {

std::string VersionText();

}  // namespace tessel::cli
