// The fixed identifiers of the member table in the platform's GUID form.
#pragma once

#include <guiddef.h>

#include <string>

#include "base/guid.hpp"

namespace tessel::com {

GUID ToGuid(const Guid& g);

const GUID& LibraryId();
const GUID& ClassId();
const GUID& InterfaceId();

// "{EC7C1404-816D-4CF3-B77A-973F3D633760}" as wide text.
std::wstring GuidText(const GUID& g);

}  // namespace tessel::com
