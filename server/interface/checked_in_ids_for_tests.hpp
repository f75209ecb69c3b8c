// For the interface's tests: the dispatch ids as the checked-in rendering of
// the type library (testdata/tessel_typelib.idl) gives them. Tests drive the
// object by the ids clients bind to, read from that file rather than from the
// member table, so a wrong id in the table fails them as well as the
// rendering's comparison.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "automation/dispatch/member.hpp"

namespace tessel::server {

inline constexpr uint16_t kM = 1, kG = 2, kP = 4;  // method, property read, assignment

// The id of `member` in the checked-in rendering; aborts the test program
// when the file or the member is missing, as no test could run without it.
inline dispatch::DispId CheckedInId(std::string_view member) {
  static const std::map<std::string, dispatch::DispId, std::less<>> ids = [] {
    const std::string path = std::string(TESSEL_INTERFACE_TESTDATA) + "/tessel_typelib.idl";
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string idl = text.str();
    // "[id(0x6003001C), ...]" then, on the next line, "HRESULT StartCreate(".
    static const std::regex entry(R"(\[id\((0x[0-9A-Fa-f]+)\)[^\n]*\]\s*HRESULT (\w+)\()");
    std::map<std::string, dispatch::DispId, std::less<>> found;
    for (std::sregex_iterator it(idl.begin(), idl.end(), entry), end; it != end; ++it) {
      const auto id = static_cast<dispatch::DispId>(std::stoul((*it)[1].str(), nullptr, 16));
      const auto [at, fresh] = found.emplace((*it)[2].str(), id);
      if (!fresh && at->second != id) {
        std::fprintf(stderr, "%s: %s has two ids\n", path.c_str(), at->first.c_str());
        std::abort();
      }
    }
    return found;
  }();
  const auto it = ids.find(member);
  if (it == ids.end()) {
    std::fprintf(stderr, "the checked-in type library names no member %.*s\n",
                 static_cast<int>(member.size()), member.data());
    std::abort();
  }
  return it->second;
}

inline const dispatch::DispId kStartCreate = CheckedInId("StartCreate"),
                              kAddField = CheckedInId("AddField"),
                              kCreateDataBase = CheckedInId("CreateDataBase"),
                              kOpenDataBase = CheckedInId("OpenDataBase"),
                              kUpdate = CheckedInId("Update"), kField = CheckedInId("Field"),
                              kAddNew = CheckedInId("AddNew"),
                              kMoveFirst = CheckedInId("MoveFirst"),
                              kMoveNext = CheckedInId("MoveNext"),
                              kMovePrevious = CheckedInId("MovePrevious"),
                              kMoveLast = CheckedInId("MoveLast"),
                              kFieldCount = CheckedInId("FieldCount"), kBOF = CheckedInId("BOF"),
                              kEOF = CheckedInId("EOF"),
                              kCloseDataBase = CheckedInId("CloseDataBase"),
                              kFieldName = CheckedInId("FieldName"),
                              kFieldLength = CheckedInId("FieldLength"),
                              kFieldType = CheckedInId("FieldType"),
                              kRecordCount = CheckedInId("RecordCount"),
                              kNoMatch = CheckedInId("NoMatch"), kRecord = CheckedInId("Record"),
                              kFindFirst = CheckedInId("FindFirst"),
                              kFindNext = CheckedInId("FindNext"),
                              kFindPrevious = CheckedInId("FindPrevious"),
                              kFindLast = CheckedInId("FindLast"),
                              kDatabaseName = CheckedInId("DatabaseName");

}  // namespace tessel::server
