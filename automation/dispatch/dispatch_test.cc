// The dispatch layer over a small table of its own: the layer must behave the
// same for any member table.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "automation/dispatch/invoke.hpp"
#include "automation/dispatch/names.hpp"

namespace tessel::dispatch {
namespace {

// The object behind the table: it records what its handlers received.
struct Probe {
  // Invoke only sees this object as a void pointer, so a test judges a call by these fields.
  // FindMember and the name lookups need no Probe at all.
  int32_t level = 0;
  int runs = 0;
  // Saw refills this on each call, so it never mixes the arguments of two calls.
  std::vector<VarType> seen;  // argument subtypes the last handler received
};

// The cast is valid only because each test here hands Invoke the address of a Probe as the object.
Probe& P(void* o) { return *static_cast<Probe*>(o); }
// Each handler calls this before it touches its arguments. The recorded types are therefore those
// Invoke delivered, not those the handler wrote, and a handler that throws still counts as a run.
void Saw(Probe& p, std::span<Variant> a) {
  ++p.runs;
  p.seen.clear();
  for (const Variant& v : a) p.seen.push_back(v.type());
}

// kLevel is one id for two entries of the table, so a call to it is told apart by its flags alone.
constexpr DispId kBump = 0x60030001, kSwap = 0x60030002, kLevel = 0x68030003,
                 kEcho = 0x60030004, kFail = 0x60030005, kReadOnly = 0x68030006,
                 kExhaust = 0x60030007;

constexpr ParamDesc kBumpParams[] = {{"nAmount", ValueType::kI2, false}};
// Both parameters are by reference and of different types, which lets one call show that each
// value returns to its own place.
constexpr ParamDesc kSwapParams[] = {{"sText", ValueType::kText, true},
                                     {"lCount", ValueType::kI4, true}};
constexpr ParamDesc kLevelPut[] = {{"NewValue", ValueType::kI4, true}};
constexpr ParamDesc kEchoParams[] = {{"Item", ValueType::kVariant, true}};
constexpr ParamDesc kFailParams[] = {{"nOut", ValueType::kI2, true}};

// The order matters: tests compare results with the addresses of entries 0, 2 and 3, so a new
// entry belongs at the end.
constexpr MemberDesc kMembers[] = {
    {"Bump", InvokeKind::kMethod, kBump, kBumpParams, ValueType::kI4, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       // i2() fits here because Invoke has already converted the argument to the declared kI2. The
       // sum is kept in 32 bits and returned as kI4.
       P(o).level += a[0].i2();
       return Variant(P(o).level);
     }},
    {"Swap", InvokeKind::kMethod, kSwap, kSwapParams, ValueType::kVoid, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       // This writes to Invoke's converted copy. The caller sees it only after the handler
       // returns, when Invoke moves by-reference values back.
       a[0] = Variant(a[0].text() + "!");
       a[1] = Variant(a[1].i4() * 2);
       return {};
     }},
    {"Level", InvokeKind::kPropertyGet, kLevel, {}, ValueType::kI4, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       return Variant(P(o).level);
     }},
    {"Level", InvokeKind::kPropertyPut, kLevel, kLevelPut, ValueType::kVoid, "", std::nullopt,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       P(o).level = a[0].i4();
       return {};
     }},
    {"Echo", InvokeKind::kMethod, kEcho, kEchoParams, ValueType::kVariant, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       // A kVariant parameter is passed on unconverted, so the result has the very subtype the
       // caller gave.
       return a[0];
     }},
    {"Fail", InvokeKind::kMethod, kFail, kFailParams, ValueType::kVoid, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       a[0] = Variant(int16_t{99});  // changed before the error: must not leak out
       // Every field of the record is filled with a value of its own, so one that got lost or
       // replaced on the way would show.
       throw Error(999, "Probe.Fail", "It failed", "probe.hlp", 77);
     }},
    {"ReadOnly", InvokeKind::kPropertyGet, kReadOnly, {}, ValueType::kI2, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       return Variant(int16_t{5});
     }},
    {"Exhaust", InvokeKind::kMethod, kExhaust, {}, ValueType::kVoid, "", 0,
     [](void* o, std::span<Variant> a) -> Variant {
       Saw(P(o), a);
       // This is not a tessel::Error, so it reaches Invoke's separate bad_alloc branch, where the
       // layer has to make the record itself.
       throw std::bad_alloc();
     }},
};

// The last field, the error source, differs from the "Probe.Fail" that a handler raises, so a test
// can tell the layer's own records from a member's.
constexpr InterfaceDesc kIface{"_probe", {}, "IDispatch", 0, {1, 0}, "", 0, kMembers, "Probe.Source"};

// These are constants so that kM | kG, which the language widens to int, can still fill a uint16_t
// field inside braces without a narrowing error.
constexpr uint16_t kM = Flag(InvokeKind::kMethod);
constexpr uint16_t kG = Flag(InvokeKind::kPropertyGet);
constexpr uint16_t kP = Flag(InvokeKind::kPropertyPut);

TEST(NameLookup, MemberNamesIgnoreCase) {
  for (const char* name : {"Bump", "bump", "BUMP", "bUmP"}) {
    const NameLookup r = GetIDsOfNames(kIface, std::vector<std::string>{name});
    ASSERT_TRUE(r.ok()) << name;
    EXPECT_EQ(r.ids, std::vector<DispId>{kBump}) << name;
  }
  // A read and an assignment of one property share their id.
  EXPECT_EQ(GetIDsOfNames(kIface, std::vector<std::string>{"level"}).ids, std::vector<DispId>{kLevel});
}

TEST(NameLookup, FurtherNamesAreParametersByDeclaredIndex) {
  // The ids come back in the order asked, not the order declared: lCount is parameter 1 and sText
  // is parameter 0, hence 1 before 0.
  const NameLookup r = GetIDsOfNames(kIface, std::vector<std::string>{"swap", "LCOUNT", "stext"});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.ids, (std::vector<DispId>{kSwap, 1, 0}));
  // The assignment's parameter is found under the property's name.
  EXPECT_EQ(GetIDsOfNames(kIface, std::vector<std::string>{"Level", "newvalue"}).ids,
            (std::vector<DispId>{kLevel, 0}));
}

TEST(NameLookup, UnknownNamesAreMarkedAndTheFirstReported) {
  // firstUnknown counts positions in the request, the member's name being 0, so "nope" is 2. The
  // lookup goes on past it, and lCount still gets its index 1.
  NameLookup r = GetIDsOfNames(kIface, std::vector<std::string>{"Swap", "sText", "nope", "lCount"});
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.firstUnknown, 2);
  EXPECT_EQ(r.ids, (std::vector<DispId>{kSwap, 0, kUnknownDispId, 1}));

  // Without a known member there is no parameter list to search, so nAmount is unknown too,
  // although Bump declares it. "Bumpy" also shows that a matching beginning is not enough.
  r = GetIDsOfNames(kIface, std::vector<std::string>{"Bumpy", "nAmount"});
  EXPECT_EQ(r.firstUnknown, 0);
  EXPECT_EQ(r.ids, (std::vector<DispId>{kUnknownDispId, kUnknownDispId}));
  // A parameter of another member is not one of this member's.
  EXPECT_EQ(GetIDsOfNames(kIface, std::vector<std::string>{"Bump", "sText"}).firstUnknown, 1);
}

TEST(FindMember, MatchesIdAndKind) {
  struct Case {
    DispId id;
    uint16_t flags;
    const MemberDesc* want;
  } cases[] = {
      {kBump, kM, &kMembers[0]},
      {kBump, kM | kG, &kMembers[0]},  // a read that may be either
      {kBump, kG, nullptr},            // a method is not a property
      {kBump, kP, nullptr},
      {kLevel, kG, &kMembers[2]},
      {kLevel, kM | kG, &kMembers[2]},
      {kLevel, kM, nullptr},
      {kLevel, kP, &kMembers[3]},
      {kLevel, kP | kG, nullptr},      // assignment is never mixed with a read
      {kReadOnly, kP, nullptr},        // no assignment entry
      {kBump, 0, nullptr},
      {0x12345, kM, nullptr},
  };
  // Comparing addresses rather than names is what separates the two Level entries.
  for (const Case& c : cases) {
    EXPECT_EQ(FindMember(kIface, c.id, c.flags), c.want) << std::hex << c.id << " flags " << c.flags;
  }
}

TEST(Invoke, ConvertsArgumentsToDeclaredTypesAndReturnsTheResult) {
  Probe p;
  std::vector<Variant> args = {Variant("12")};
  InvokeResult r = Invoke(kIface, &p, kBump, kM, args);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.result, Variant(int32_t{12}));
  // The caller gave text, so kI2 here proves that the handler received the converted copy.
  EXPECT_EQ(p.seen, std::vector<VarType>{VarType::kI2});
  EXPECT_EQ(args[0], Variant("12")) << "a by-value argument comes back as given";
  EXPECT_EQ(r.member, &kMembers[0]);

  // Empty converts to 0; a 32-bit value in range is taken.
  args = {Variant()};
  // Adds 0, so the level stays at 12 for the next call.
  EXPECT_TRUE(Invoke(kIface, &p, kBump, kM, args).ok());
  args = {Variant(int32_t{-3})};
  // The Probe is shared by the calls above, so the result builds on them: 12 + 0 - 3 = 9.
  EXPECT_EQ(Invoke(kIface, &p, kBump, kM, args).result, Variant(int32_t{9}));

  // A variant parameter takes any subtype as it is.
  args = {Variant::Null()};
  r = Invoke(kIface, &p, kEcho, kM, args);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.result.isNull());
}

TEST(Invoke, HandsBackByReferenceValuesInTheirDeclaredTypes) {
  Probe p;
  // Neither value has its declared type yet. 7 becomes the text "7" and returns as "7!"; 21
  // becomes a kI4 and returns as 42.
  std::vector<Variant> args = {Variant(int16_t{7}), Variant(int16_t{21})};
  ASSERT_TRUE(Invoke(kIface, &p, kSwap, kM, args).ok());
  EXPECT_EQ(p.seen, (std::vector<VarType>{VarType::kText, VarType::kI4}));
  EXPECT_EQ(args[0], Variant("7!"));
  EXPECT_EQ(args[1], Variant(int32_t{42}));

  args = {Variant(int32_t{5})};
  ASSERT_TRUE(Invoke(kIface, &p, kLevel, kP, args).ok());
  // The read takes no arguments, and anything but an empty list would be a wrong count. It needs a
  // named vector because a span of changeable Variants cannot be made from a temporary one.
  std::vector<Variant> none;
  EXPECT_EQ(Invoke(kIface, &p, kLevel, kG, none).result, Variant(int32_t{5}));
}

TEST(Invoke, RefusalsRunNothingAndLeaveArgumentsAlone) {
  // badArgument stays at -1 when the call is refused before any argument is converted. Otherwise
  // it is the declared index: with "a" and "x1" the first converts and the second does not, which
  // gives 1.
  struct Case {
    const char* what;
    DispId id;
    uint16_t flags;
    std::vector<Variant> args;
    InvokeStatus status;
    int badArgument;
  } cases[] = {
      {"unknown id", 0x777, kM, {}, InvokeStatus::kMemberNotFound, -1},
      {"method read as a property", kBump, kG, {Variant(int16_t{1})}, InvokeStatus::kMemberNotFound, -1},
      {"assignment with no entry", kReadOnly, kP, {Variant(int16_t{1})}, InvokeStatus::kMemberNotFound, -1},
      {"too few", kSwap, kM, {Variant("a")}, InvokeStatus::kBadParamCount, -1},
      {"too many", kBump, kM, {Variant(int16_t{1}), Variant(int16_t{2})}, InvokeStatus::kBadParamCount, -1},
      {"text that is no number", kBump, kM, {Variant("abc")}, InvokeStatus::kTypeMismatch, 0},
      {"out of range", kBump, kM, {Variant(int32_t{40000})}, InvokeStatus::kTypeMismatch, 0},
      {"null for a number", kBump, kM, {Variant::Null()}, InvokeStatus::kTypeMismatch, 0},
      {"second argument", kSwap, kM, {Variant("a"), Variant("x1")}, InvokeStatus::kTypeMismatch, 1},
      {"null for text", kSwap, kM, {Variant::Null(), Variant(int32_t{1})}, InvokeStatus::kTypeMismatch, 0},
  };
  // Taken by non-const reference because Invoke needs arguments it could change; the copy made
  // below shows that it did not.
  for (Case& c : cases) {
    Probe p;
    // A start other than the default 0 lets the check below notice a reset as well as an addition.
    p.level = 3;
    const std::vector<Variant> before = c.args;
    const InvokeResult r = Invoke(kIface, &p, c.id, c.flags, c.args);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.badArgument, c.badArgument) << c.what;
    EXPECT_EQ(p.runs, 0) << c.what;
    EXPECT_EQ(p.level, 3) << c.what;
    EXPECT_EQ(c.args, before) << c.what;
  }
}

TEST(Invoke, DeliversTheMembersWholeErrorRecord) {
  Probe p;
  std::vector<Variant> args = {Variant(int16_t{1})};
  const InvokeResult r = Invoke(kIface, &p, kFail, kM, args);
  EXPECT_EQ(r.status, InvokeStatus::kException);
  EXPECT_EQ(r.error, (ErrorRecord{999, "Probe.Fail", "It failed", "probe.hlp", 77}));
  // Unchanged arguments alone would also fit a refused call; the count proves that the handler
  // really ran.
  EXPECT_EQ(p.runs, 1);
  // The handler had set its copy to 99, but Invoke returns from its catch before the loop that
  // moves values back.
  EXPECT_EQ(args[0], Variant(int16_t{1})) << "a failed call hands nothing back";
}

TEST(Invoke, MemoryExhaustionBecomesAnErrorRecord) {
  Probe p;
  std::vector<Variant> none;
  const InvokeResult r = Invoke(kIface, &p, kExhaust, kM, none);
  EXPECT_EQ(r.status, InvokeStatus::kException);
  // The handler supplied no record. Invoke built this one from its out-of-memory code, the
  // description of that code and the interface's errorSource.
  EXPECT_EQ(r.error.number, 7);
  EXPECT_EQ(r.error.source, "Probe.Source");
  EXPECT_EQ(r.error.description, "Out of memory");
}

}  // namespace
}  // namespace tessel::dispatch
