// The proxy's typed entries are the ones the server publishes: the typed
// interface of the checked-in introspection document (what clients see on
// the bus), method by method in its order, with their argument and reply
// signatures.
#include "tessel/client.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace tessel::client {
namespace {

struct Published {
  std::string method, in, out;
  friend bool operator==(const Published&, const Published&) = default;
};

std::ostream& operator<<(std::ostream& os, const Published& p) {
  return os << p.method << "(" << p.in << ") -> (" << p.out << ")";
}

// Cuts the typed interface out of the document by plain text search, then collects its methods
// with regular expressions. A file that cannot be read or lacks the interface gives an empty list,
// which the caller must check.
std::vector<Published> PublishedTypedEntries() {
  std::ifstream file(TESSEL_INTROSPECTION_GOLDEN, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  const std::string xml = text.str();
  const std::string open = "<interface name=\"TesselServer16._tessel\">";
  const size_t begin = xml.find(open);
  const size_t end = xml.find("</interface>", begin);
  if (begin == std::string::npos || end == std::string::npos) return {};
  const std::string iface = xml.substr(begin, end - begin);

  // The lazy body stops at the first closing tag, so one method never swallows the arguments of
  // the next; [\s\S] is there because a dot does not match line breaks.
  static const std::regex method(R"re(<method name="(\w+)">([\s\S]*?)</method>)re");
  static const std::regex arg(R"re(<arg name="\w+" type="([^"]+)" direction="(in|out)"/>)re");
  std::vector<Published> out;
  for (std::sregex_iterator m(iface.begin(), iface.end(), method), none; m != none; ++m) {
    Published p{(*m)[1].str(), "", ""};
    // Kept in a named string because the iterator below points into it.
    const std::string body = (*m)[2].str();
    // Types join in document order per direction: in "s", in "n", out "(qv)" gives in = "sn" and
    // out = "(qv)".
    for (std::sregex_iterator a(body.begin(), body.end(), arg); a != none; ++a) {
      ((*a)[2] == "in" ? p.in : p.out) += (*a)[1].str();
    }
    out.push_back(std::move(p));
  }
  return out;
}

TEST(TypedEntries, AreTheTypedMethodsThatTheServerPublishes) {
  const std::vector<Published> published = PublishedTypedEntries();
  ASSERT_FALSE(published.empty()) << "no typed interface in " << TESSEL_INTROSPECTION_GOLDEN;
  std::vector<Published> ours;
  for (const TypedEntry& e : Tessel::TypedEntries()) {
    ours.push_back({std::string(e.method), std::string(e.in), std::string(e.out)});
  }
  // Vector equality also compares order, so the same entries in another sequence fail.
  EXPECT_EQ(ours, published);
}

TEST(CreateObject, AnUnregisteredClassIsRefusedBeforeAnyBusIsNeeded) {
  const std::string home = ::testing::TempDir() + "/clients-empty-data-home";
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_DIRS", home.c_str(), 1);  // nor one installed system-wide
  try {
    CreateObject("TesselServer16.tessel");
    FAIL() << "no registration, yet an object was created";
  } catch (const BusError& e) {
    // CreateObject searches the registrations before it opens a connection, so this name, not
    // kErrorNoBus, is expected even where no bus runs.
    EXPECT_EQ(e.name(), kErrorNotRegistered);
  }
}

}  // namespace
}  // namespace tessel::client
