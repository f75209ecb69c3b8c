// Handlers made from member functions: how each kind of parameter passes,
// when by-reference values come back, and how results are wrapped.
#include "automation/dispatch/member_handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tessel/error.hpp"
#include "base/runtime_error.hpp"

namespace tessel::dispatch {
namespace {

// An object whose members change every argument they are given.
struct Ledger {
  int32_t total = 0;

  // Takes one parameter of each by-reference type that is copied in and out, and changes each in a
  // different way, so a value written back to the wrong place would show.
  int32_t Deposit(int16_t& amount, std::string& memo, int32_t& serial) {
    total += amount;
    // Negation widens to int, so the result has to be narrowed again.
    amount = static_cast<int16_t>(-amount);
    memo += " (booked)";
    ++serial;
    return total;
  }
  // Changes its arguments, then fails: the caller must see them unchanged.
  void Refuse(int16_t& amount, std::string& memo) {
    // These changes reach only the copies that the handler holds. The throw skips the step that
    // writes them back.
    amount = 0;
    memo.clear();
    RaiseRuntimeError(RuntimeErrc::kOverflow);
  }
  // Being const, this goes through the separate Signature form for const members.
  std::string Describe(const Variant& item, int16_t copies) const {
    return item.ToText() + " x" + std::to_string(copies);
  }
  // The reference is to the caller's own variant, so the assignment takes effect at once and
  // nothing is written back later.
  void Replace(Variant& item) { item = Variant(std::string("replaced")); }
  Variant Echo(const Variant& item) { return item; }
  // The noexcept is part of the function's type, and Signature has to match it too.
  int16_t Count() noexcept { return 7; }
};

// Calls the handler directly, without Invoke. Nothing converts the arguments, so each test must
// supply the exact subtypes, and errors are not turned into records.
Variant CallOn(Handler h, Ledger& l, std::vector<Variant>& args) { return h(&l, args); }

TEST(MemberHandler, ByReferenceValuesComeBackAfterTheCall) {
  Ledger l{.total = 10};
  std::vector<Variant> args{Variant(int16_t{5}), Variant("rent"), Variant(int32_t{41})};
  // The total becomes 10 + 5 = 15, the amount -5 and the serial 42.
  const Variant r = CallOn(&MemberHandler<&Ledger::Deposit>, l, args);
  EXPECT_EQ(r.type(), VarType::kI4);
  EXPECT_EQ(r.i4(), 15);
  EXPECT_EQ(args[0].type(), VarType::kI2);
  EXPECT_EQ(args[0].i2(), -5);
  EXPECT_EQ(args[1].text(), "rent (booked)");
  EXPECT_EQ(args[2].i4(), 42);
}

TEST(MemberHandler, AFailingMemberLeavesTheArgumentsAsGiven) {
  Ledger l;
  std::vector<Variant> args{Variant(int16_t{5}), Variant("rent")};
  EXPECT_THROW(CallOn(&MemberHandler<&Ledger::Refuse>, l, args), Error);
  EXPECT_EQ(args[0].i2(), 5);
  EXPECT_EQ(args[1].text(), "rent");
}

TEST(MemberHandler, VariantsPassInPlaceAndValuesByCopy) {
  Ledger l;
  std::vector<Variant> described{Variant("pen"), Variant(int16_t{3})};
  EXPECT_EQ(CallOn(&MemberHandler<&Ledger::Describe>, l, described).text(), "pen x3");
  EXPECT_EQ(described[0].text(), "pen");
  EXPECT_EQ(described[1].i2(), 3);

  std::vector<Variant> replaced{Variant(int16_t{1})};
  const Variant none = CallOn(&MemberHandler<&Ledger::Replace>, l, replaced);
  // A void member still yields a Variant, an empty one.
  EXPECT_EQ(none.type(), VarType::kEmpty);
  EXPECT_EQ(replaced[0].text(), "replaced");

  // A double has no ValueType of its own, so it can pass only through a variant parameter, and
  // must keep its subtype on the way back.
  std::vector<Variant> echoed{Variant(2.5)};
  const Variant same = CallOn(&MemberHandler<&Ledger::Echo>, l, echoed);
  EXPECT_EQ(same.type(), VarType::kR8);

  std::vector<Variant> noArgs;
  EXPECT_EQ(CallOn(&MemberHandler<&Ledger::Count>, l, noArgs).i2(), 7);
}

// Type, order and by-reference mark must match Deposit's parameters, or Bind below stops the
// build. The names are not compared.
constexpr ParamDesc kDepositParams[] = {{"amount", ValueType::kI2, true},
                                        {"memo", ValueType::kText, true},
                                        {"serial", ValueType::kI4, true}};
// The entry leaves its handler out, since Bind fills it in. Because this is a constant, compiling
// the file is already a test of Bind's checks.
constexpr MemberDesc kDeposit = Bind<&Ledger::Deposit>(
    {"Deposit", InvokeKind::kMethod, 0x60030001, kDepositParams, ValueType::kI4, "", 0});

TEST(MemberHandler, BindKeepsTheEntryAndAddsItsHandler) {
  EXPECT_EQ(kDeposit.name, "Deposit");
  EXPECT_EQ(kDeposit.dispid, 0x60030001);
  EXPECT_EQ(kDeposit.params.size(), 3u);
  EXPECT_EQ(kDeposit.handler, &MemberHandler<&Ledger::Deposit>);
}

}  // namespace
}  // namespace tessel::dispatch
