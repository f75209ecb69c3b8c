/*
 * Checks how member descriptions become typed methods and how those become XML. One table of three
 * members feeds both tests: the first compares names and signatures, the second searches the
 * finished document for fragments instead of comparing it whole, so the text of the standard
 * interfaces is not checked here.
 */
#include "automation/bus/introspection.hpp"

#include <gtest/gtest.h>

#include "automation/bus/names.hpp"
#include "automation/bus/typed_methods.hpp"

namespace tessel::bus {
namespace {

using dispatch::InvokeKind;
using dispatch::MemberDesc;
using dispatch::ParamDesc;
using dispatch::ValueType;

// A small table of its own: a property with an index argument, a method with
// a by-value and a by-reference parameter, and text that needs escaping.
const ParamDesc kIndex[] = {{"Which", ValueType::kVariant, false}};
const ParamDesc kPut[] = {{"Which", ValueType::kVariant, false},
                          {"Value", ValueType::kI4, true}};
const ParamDesc kMix[] = {{"a", ValueType::kText, false}, {"b", ValueType::kI2, true}};
// Both Item entries share one dispatch id and differ in kind, which is what gives them the
// prefixes get_ and put_. The help contexts cover three cases: 7, absent and 0.
const MemberDesc kMembers[] = {
    {"Item", InvokeKind::kPropertyGet, 0x68000001, kIndex, ValueType::kText,
     "Reads <one> & \"the\" other", 7, nullptr},
    {"Item", InvokeKind::kPropertyPut, 0x68000001, kPut, ValueType::kVoid, "", std::nullopt,
     nullptr},
    {"Mix", InvokeKind::kMethod, -5, kMix, ValueType::kI4, "", 0, nullptr},
};
dispatch::InterfaceDesc Thing() {
  dispatch::InterfaceDesc d;
  d.name = "_thing";
  d.members = kMembers;
  return d;
}
const dispatch::InterfaceDesc kIface = Thing();

// On the wire a text is s, an I2 is n, an I4 is i and a variant is the struct (qv). A by-reference
// parameter appears in both signatures, since its final value goes back to the caller.
TEST(TypedMethods, NamesAndSignaturesFollowKindsAndReferences) {
  const auto t = TypedMethods(kIface);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].name, "get_Item");
  EXPECT_EQ(t[0].inSignature, "(qv)");
  EXPECT_EQ(t[0].outSignature, "s");
  EXPECT_EQ(t[1].name, "put_Item");
  EXPECT_EQ(t[1].inSignature, "(qv)i");  // the index first, the value last
  EXPECT_EQ(t[1].outSignature, "i");     // only the by-reference value
  EXPECT_EQ(t[2].name, "Mix");
  EXPECT_EQ(t[2].inSignature, "sn");
  EXPECT_EQ(t[2].outSignature, "in");  // the result, then by-reference b
  EXPECT_EQ(t[2].out[0].name, kResultArgName);
  EXPECT_EQ(t[2].out[1].name, "b");
}

TEST(Introspection, AnnotationsAreEscapedAndAbsentOnesLeftOut) {
  const auto t = TypedMethods(kIface);
  const FixedMethod ping{"Ping", {}, {}};
  const FixedMethod echo{"Echo", {{"in", "s"}}, {{"out", "s"}}};
  const FixedMethod methods[] = {ping, echo};
  const InterfaceXml fixed[] = {{"x.Fixed", methods}};
  const std::string xml = InstanceIntrospection("x.Typed", t, fixed);

  EXPECT_NE(xml.find("<annotation name=\"TesselServer16.HelpString\" "
                     "value=\"Reads &lt;one&gt; &amp; &quot;the&quot; other\"/>"),
            std::string::npos);
  EXPECT_NE(xml.find("value=\"0x68000001\""), std::string::npos);
  EXPECT_NE(xml.find("value=\"0xFFFFFFFB\""), std::string::npos);  // a negative id
  // put_Item has neither help string nor help context; Mix has context 0.
  const size_t put = xml.find("<method name=\"put_Item\">");
  const size_t mix = xml.find("<method name=\"Mix\">");
  ASSERT_NE(put, std::string::npos);
  ASSERT_NE(mix, std::string::npos);
  // Methods follow the order of the table, so the text from put_Item up to Mix is put_Item's
  // element alone.
  const std::string putBlock = xml.substr(put, mix - put);
  EXPECT_EQ(putBlock.find("HelpString"), std::string::npos);
  EXPECT_EQ(putBlock.find("HelpContext"), std::string::npos);
  // Searched from Mix onward, so a match cannot come from an earlier method.
  EXPECT_NE(xml.find("<annotation name=\"TesselServer16.HelpContext\" value=\"0\"/>", mix),
            std::string::npos);
  // One unbroken fragment pins the order of methods and arguments, and the self-closing form of a
  // method that has no arguments.
  EXPECT_NE(xml.find("<interface name=\"x.Fixed\">\n  <method name=\"Ping\"/>\n"
                     "  <method name=\"Echo\">\n"
                     "   <arg name=\"in\" type=\"s\" direction=\"in\"/>\n"
                     "   <arg name=\"out\" type=\"s\" direction=\"out\"/>\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tessel::bus
