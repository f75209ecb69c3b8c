// For the interface's tests: the documented dispatch ids and the invoke
// kinds, written out here rather than read from the member table, so that a
// wrong entry in the table is caught.
#pragma once

#include <cstdint>

#include "automation/dispatch/member.hpp"

namespace tessel::server {

inline constexpr uint16_t kM = 1, kG = 2, kP = 4;  // method, property read, assignment

using dispatch::DispId;
inline constexpr DispId kStartCreate = 0x6003001C, kAddField = 0x60030020, kCreateDataBase = 0x60030024,
                 kOpenDataBase = 0x60030028, kUpdate = 0x6003002C, kField = 0x68030030,
                 kAddNew = 0x60030038, kMoveFirst = 0x6003003C, kMoveNext = 0x60030040,
                 kMovePrevious = 0x60030044, kMoveLast = 0x60030048, kFieldCount = 0x6003004C,
                 kBOF = 0x68030050, kEOF = 0x68030054, kCloseDataBase = 0x60030058,
                 kFieldName = 0x6003005C, kFieldLength = 0x60030060, kFieldType = 0x60030064,
                 kRecordCount = 0x68030068, kNoMatch = 0x6803006C, kRecord = 0x68030070,
                 kFindFirst = 0x60030078, kFindNext = 0x6003007C, kFindPrevious = 0x60030080,
                 kFindLast = 0x60030084, kDatabaseName = 0x60030088;

}  // namespace tessel::server
