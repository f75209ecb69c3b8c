// Invoke: runs one member of a dispatch interface by dispatch id and kind.
//
// Before anything of the object runs, the call is checked in this order:
//   1. the id and kind name an entry of the table      (else kMemberNotFound)
//   2. the argument count equals the declared count    (else kBadParamCount)
//   3. each argument converts to its declared type     (else kTypeMismatch);
//      an argument whose outside text the edge refused ends the call with
//      the parameter's own error (ParamDesc::refuseText, as kException)
// A refused call runs nothing and leaves `args` as they were. A member that
// throws tessel::Error ends with kException and its whole error record; the
// arguments are then left as they were too.
#pragma once

#include <cstdint>
#include <span>

#include "automation/dispatch/member.hpp"
#include "tessel/error.hpp"
#include "automation/variant/variant.hpp"

namespace tessel::dispatch {

enum class InvokeStatus : uint8_t {
  kOk = 0,
  kMemberNotFound,  // no entry with that id and kind
  kBadParamCount,   // the entry takes another number of arguments
  kTypeMismatch,    // an argument does not convert to its declared type
  kException,       // the member ran and raised an error
};

struct InvokeResult {
  InvokeStatus status = InvokeStatus::kOk;
  Variant result;          // kOk: the member's result; empty when it has none
  ErrorRecord error;       // kException: the member's error record, unchanged
  int badArgument = -1;    // kTypeMismatch: declared index of the argument
  const MemberDesc* member = nullptr;  // the entry that ran (kOk, kException)

  bool ok() const noexcept { return status == InvokeStatus::kOk; }
};

// The entry with `dispid` whose kind is one of the bits of `flags`
// (InvokeKind values; method|get for a read that may be either). A property
// assignment is matched only by the assignment bit alone. nullptr if none.
const MemberDesc* FindMember(const InterfaceDesc& iface, DispId dispid, uint16_t flags);

// `args` in declared order, the assigned value of a property assignment last.
// On kOk, by-reference arguments hold the member's final values (of their
// declared types); by-value arguments are left as given. `refusedText` is the
// index of the first argument whose text the edge could not convert (its
// value in `args` is then a placeholder), or -1.
InvokeResult Invoke(const InterfaceDesc& iface, void* object, DispId dispid, uint16_t flags,
                    std::span<Variant> args, int refusedText = -1);

// Raises the error of parameter `index` of `m` for a text it cannot take:
// its own (ParamDesc::refuseText), or run-time error 13 "Type mismatch".
[[noreturn]] void RaiseRefusedText(const MemberDesc& m, size_t index);

}  // namespace tessel::dispatch
