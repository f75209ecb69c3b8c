// The typed bus methods and the introspection document, both derived from the
// member table, against the names and signatures that clients rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "automation/bus/bus.hpp"
#include "automation/bus/object_server.hpp"
#include "automation/bus/typed_methods.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel::server {
namespace {

struct Signature {
  const char* in;
  const char* out;
};

// Every typed entry of the bus interface: name -> in, out.
const std::map<std::string, Signature> kTypedEntries = {
    {"StartCreate", {"", ""}},
    {"AddField", {"snn", "snn"}},
    {"CreateDataBase", {"sn", "sn"}},
    {"OpenDataBase", {"s", "s"}},
    {"Update", {"", "n"}},
    {"get_Field", {"(qv)", "(qv)"}},
    {"put_Field", {"(qv)(qv)", "(qv)"}},
    {"AddNew", {"", ""}},
    {"MoveFirst", {"", ""}},
    {"MoveNext", {"", ""}},
    {"MovePrevious", {"", ""}},
    {"MoveLast", {"", ""}},
    {"CloseDataBase", {"", ""}},
    {"FindNext", {"", ""}},
    {"FindPrevious", {"", ""}},
    {"FieldCount", {"", "n"}},
    {"get_BOF", {"", "n"}},
    {"get_EOF", {"", "n"}},
    {"get_RecordCount", {"", "n"}},
    {"get_NoMatch", {"", "n"}},
    {"FieldName", {"n", "sn"}},
    {"FieldLength", {"n", "nn"}},
    {"FieldType", {"n", "nn"}},
    {"get_Record", {"", "i"}},
    {"put_Record", {"i", "i"}},
    {"FindFirst", {"ss(qv)", "ss(qv)"}},
    {"FindLast", {"ss(qv)", "nss(qv)"}},
    {"DatabaseName", {"", "s"}},
};

TEST(TypedEntries, OneMethodPerMemberWithTheAgreedSignatures) {
  const auto methods = bus::TypedMethods(TesselInterface());
  ASSERT_EQ(methods.size(), kTypedEntries.size());
  for (const bus::TypedMethod& m : methods) {
    auto it = kTypedEntries.find(m.name);
    ASSERT_NE(it, kTypedEntries.end()) << m.name;
    EXPECT_EQ(m.inSignature, it->second.in) << m.name;
    EXPECT_EQ(m.outSignature, it->second.out) << m.name;
  }
}

std::string Golden(const char* name) {
  std::ifstream in(std::string(TESSEL_GOLDEN_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Introspection, InstanceDocumentMatchesTheCheckedInOne) {
  // The document does not depend on the connection; a server on no bus is
  // enough to build it.
  bus::ObjectServer server(nullptr, TesselInterface(), [] { return std::shared_ptr<void>(); },
                           {});
  const std::string& xml = server.InstanceXml();
  if (const char* out = std::getenv("TESSEL_WRITE_GOLDEN")) std::ofstream(out) << xml;
  EXPECT_EQ(xml, Golden("instance_introspection.xml"));
}

}  // namespace
}  // namespace tessel::server
