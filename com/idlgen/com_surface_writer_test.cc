#include "com/idlgen/com_surface_writer.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "server/interface/tessel_interface.hpp"

namespace tessel::com {
namespace {

using dispatch::InvokeKind;
using dispatch::ValueType;

// A small library with one entry of each shape: a method with by-reference
// parameters and no result, a property read with a by-value parameter, its
// assignment, and a method whose help string needs quoting.
constexpr dispatch::ParamDesc kAddParams[] = {{"sName", ValueType::kText, true},
                                              {"nLen", ValueType::kI2, true}};
constexpr dispatch::ParamDesc kItemParams[] = {{"which", ValueType::kVariant, false}};
constexpr dispatch::ParamDesc kItemPutParams[] = {{"which", ValueType::kVariant, false},
                                                  {"value", ValueType::kVariant, true}};
const dispatch::MemberDesc kMembers[] = {
    {"Add", InvokeKind::kMethod, 0x60030000, kAddParams, ValueType::kVoid, "Adds.  Twice.", 7},
    {"Item", InvokeKind::kPropertyGet, 0x68030004, kItemParams, ValueType::kVariant, "", 0},
    {"Item", InvokeKind::kPropertyPut, 0x68030004, kItemPutParams, ValueType::kVoid, "",
     std::nullopt},
    {"Count", InvokeKind::kMethod, 0x6003000C, {}, ValueType::kI4, "Says \"how\\many\"", 1},
};
const dispatch::InterfaceDesc kIface{
    "_thing",
    {0x11223344, 0x5566, 0x7788, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00}},
    "IDispatch",
    dispatch::kTypeHidden | dispatch::kTypeDual | dispatch::kTypeNonExtensible |
        dispatch::kTypeOleAutomation,
    {1, 0},
    "",
    0,
    kMembers,
    "Thing.Add"};
const dispatch::ClassDesc kClass{
    "thing", {0xA0A0A0A0, 0xB0B0, 0xC0C0, {1, 2, 3, 4, 5, 6, 7, 8}}, dispatch::kTypeCanCreate,
    {1, 0}, "", 0, &kIface};
const dispatch::LibraryDesc kLib{"ThingLib",
                                 {0x0F0F0F0F, 0x1E1E, 0x2D2D, {9, 8, 7, 6, 5, 4, 3, 2}},
                                 {1, 0},
                                 0x0409,
                                 0,
                                 "Thing library",
                                 "THING.HLP",
                                 0,
                                 &kIface,
                                 &kClass};

TEST(ComSurfaceWriter, IdlOfASmallLibrary) {
  EXPECT_EQ(WriteIdl(kLib),
            "// Generated from the member table by tessel_idlgen; do not edit.\n"
            "import \"stdiface.idl\";\n\n"
            "[\n"
            "  uuid(0F0F0F0F-1E1E-2D2D-0908-070605040302),\n"
            "  version(1.0),\n"
            "  lcid(0x0409),\n"
            "  helpstring(\"Thing library\"),\n"
            "  helpfile(\"THING.HLP\"),\n"
            "  helpcontext(0)\n"
            "]\n"
            "library ThingLib\n{\n"
            "  importlib(\"stdole2.tlb\");\n\n"
            "  [\n"
            "    object,\n"
            "    uuid(11223344-5566-7788-99AA-BBCCDDEEFF00),\n"
            "    version(1.0),\n"
            "    hidden,\n"
            "    dual,\n"
            "    nonextensible,\n"
            "    oleautomation,\n"
            "    helpcontext(0)\n"
            "  ]\n"
            "  interface _thing : IDispatch\n  {\n"
            "    [id(0x60030000), helpstring(\"Adds.  Twice.\"), helpcontext(7)]\n"
            "    HRESULT Add([in, out] BSTR* sName, [in, out] short* nLen);\n"
            "    [id(0x68030004), propget, helpcontext(0)]\n"
            "    HRESULT Item([in] VARIANT which, [out, retval] VARIANT* result);\n"
            "    [id(0x68030004), propput]\n"
            "    HRESULT Item([in] VARIANT which, [in, out] VARIANT* value);\n"
            "    [id(0x6003000C), helpstring(\"Says \\\"how\\\\many\\\"\"), helpcontext(1)]\n"
            "    HRESULT Count([out, retval] long* result);\n"
            "  };\n\n"
            "  [\n"
            "    uuid(A0A0A0A0-B0B0-C0C0-0102-030405060708),\n"
            "    version(1.0),\n"
            "    helpcontext(0)\n"
            "  ]\n"
            "  coclass thing\n  {\n"
            "    [default] interface _thing;\n"
            "  };\n"
            "};\n");
}

TEST(ComSurfaceWriter, VtableOfASmallLibrary) {
  EXPECT_EQ(WriteVtableHeader(kLib),
            "// Generated from the member table by tessel_idlgen; do not edit.\n"
            "// The dual interface's entries after IDispatch's, in table order.\n"
            "#pragma once\n\n#include <oaidl.h>\n\nnamespace tessel::com {\n\n"
            "// {11223344-5566-7788-99AA-BBCCDDEEFF00}\n"
            "struct _thing : public IDispatch {\n"
            "  virtual HRESULT STDMETHODCALLTYPE Add(BSTR* sName, short* nLen) = 0;\n"
            "  virtual HRESULT STDMETHODCALLTYPE get_Item(VARIANT which, VARIANT* result) = 0;\n"
            "  virtual HRESULT STDMETHODCALLTYPE put_Item(VARIANT which, VARIANT* value) = 0;\n"
            "  virtual HRESULT STDMETHODCALLTYPE Count(long* result) = 0;\n"
            "};\n\n}  // namespace tessel::com\n");
  // By-reference parameters are handed on as the caller's pointers, by-value
  // ones by the address of the received copy; the index is the table row.
  EXPECT_EQ(WriteVtableForwarders(kLib),
            "// Generated from the member table by tessel_idlgen; do not edit.\n"
            "// Included inside the class that implements the dual interface.\n"
            "HRESULT STDMETHODCALLTYPE Add(BSTR* sName, short* nLen) override {\n"
            "  void* const args[] = {sName, nLen};\n"
            "  return CallMember(0, args, nullptr);\n"
            "}\n"
            "HRESULT STDMETHODCALLTYPE get_Item(VARIANT which, VARIANT* result) override {\n"
            "  void* const args[] = {&which};\n"
            "  return CallMember(1, args, result);\n"
            "}\n"
            "HRESULT STDMETHODCALLTYPE put_Item(VARIANT which, VARIANT* value) override {\n"
            "  void* const args[] = {&which, value};\n"
            "  return CallMember(2, args, nullptr);\n"
            "}\n"
            "HRESULT STDMETHODCALLTYPE Count(long* result) override {\n"
            "  return CallMember(3, {}, result);\n"
            "}\n");
}

// The real table: the interface definition and the vtable list the same
// entries, in table order, with the table's ids and kinds.
TEST(ComSurfaceWriter, TesselEntriesFollowTheTable) {
  const auto& lib = server::TesselLibrary();
  const std::string idl = WriteIdl(lib);
  const std::string vtable = WriteVtableHeader(lib);

  const std::regex idlEntry(R"(\[id\((0x[0-9A-F]{8})\)(, prop(get|put))?[^\]]*\]\n    HRESULT (\w+)\()");
  const std::regex vtableEntry(R"(STDMETHODCALLTYPE (\w+)\()");
  std::vector<std::smatch> idlRows, vtableRows;
  for (auto it = std::sregex_iterator(idl.begin(), idl.end(), idlEntry); it != std::sregex_iterator(); ++it) idlRows.push_back(*it);
  for (auto it = std::sregex_iterator(vtable.begin(), vtable.end(), vtableEntry); it != std::sregex_iterator(); ++it) vtableRows.push_back(*it);

  const auto members = server::TesselMembers();
  ASSERT_EQ(idlRows.size(), members.size());
  ASSERT_EQ(vtableRows.size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const dispatch::MemberDesc& m = members[i];
    SCOPED_TRACE(std::string(m.name));
    EXPECT_EQ(std::stoul(idlRows[i][1].str(), nullptr, 16), static_cast<uint32_t>(m.dispid));
    const std::string kind = idlRows[i][3].str();
    EXPECT_EQ(kind, m.kind == InvokeKind::kPropertyGet   ? "get"
                    : m.kind == InvokeKind::kPropertyPut ? "put"
                                                         : "");
    EXPECT_EQ(idlRows[i][4].str(), m.name);
    EXPECT_EQ(vtableRows[i][1].str(), EntryName(m));
  }
}

}  // namespace
}  // namespace tessel::com
