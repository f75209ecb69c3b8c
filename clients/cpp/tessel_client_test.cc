// The proxy's typed entries are the member table's: one per entry, in table
// order, named and typed by the bus's rules (get_/put_ for property entries;
// arguments in declared order; the reply holds the result, then the final
// value of every by-reference parameter).
#include "clients/cpp/tessel_client.hpp"

#include <gtest/gtest.h>

#include "server/interface/tessel_interface.hpp"

namespace tessel::client {
namespace {

std::string BusType(dispatch::ValueType t) {
  switch (t) {
    case dispatch::ValueType::kI2: return "n";
    case dispatch::ValueType::kI4: return "i";
    case dispatch::ValueType::kText: return "s";
    case dispatch::ValueType::kVariant: return "(qv)";
    case dispatch::ValueType::kVoid: return "";
  }
  return "?";
}

std::string BusMethod(const dispatch::MemberDesc& m) {
  switch (m.kind) {
    case dispatch::InvokeKind::kPropertyGet: return "get_" + std::string(m.name);
    case dispatch::InvokeKind::kPropertyPut: return "put_" + std::string(m.name);
    case dispatch::InvokeKind::kMethod: break;
  }
  return std::string(m.name);
}

TEST(TypedEntries, MirrorTheMemberTable) {
  const auto members = server::TesselMembers();
  const auto& entries = Tessel::TypedEntries();
  ASSERT_EQ(entries.size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const dispatch::MemberDesc& m = members[i];
    std::string in, out = BusType(m.result);
    for (const dispatch::ParamDesc& p : m.params) {
      in += BusType(p.type);
      if (p.byRef) out += BusType(p.type);
    }
    EXPECT_EQ(entries[i].method, BusMethod(m)) << i;
    EXPECT_EQ(entries[i].in, in) << m.name;
    EXPECT_EQ(entries[i].out, out) << m.name;
  }
}

TEST(CreateObject, AnUnregisteredClassIsRefusedBeforeAnyBusIsNeeded) {
  const std::string home = ::testing::TempDir() + "/clients-empty-data-home";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", home.c_str(), 1);  // nor one installed system-wide
  try {
    CreateObject("TesselServer16.tessel");
    FAIL() << "no registration, yet an object was created";
  } catch (const BusError& e) {
    EXPECT_EQ(e.name(), kErrorNotRegistered);
  }
}

}  // namespace
}  // namespace tessel::client
