/*
 * Converts the member table's identifiers to platform GUIDs once each, on first use, and returns
 * references to static copies.
 */
#include "com/com_ids.hpp"

#include <objbase.h>

#include "server/interface/tessel_interface.hpp"

namespace tessel::com {

GUID ToGuid(const Guid& g) {
  GUID out;
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  for (size_t i = 0; i < 8; ++i) out.Data4[i] = g.data4[i];
  return out;
}

const GUID& LibraryId() {
  static const GUID id = ToGuid(server::kLibraryId);
  return id;
}
const GUID& ClassId() {
  static const GUID id = ToGuid(server::kClassId);
  return id;
}
const GUID& InterfaceId() {
  static const GUID id = ToGuid(server::kInterfaceId);
  return id;
}

std::wstring GuidText(const GUID& g) {
  wchar_t buf[40];
  const int n = StringFromGUID2(g, buf, 40);
  // The count includes the terminating null, so 39 gives 38 characters; 0 means failure and gives
  // empty text.
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n - 1) : 0);
}

}  // namespace tessel::com
