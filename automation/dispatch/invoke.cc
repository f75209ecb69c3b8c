#include "automation/dispatch/invoke.hpp"

#include <new>
#include <string>
#include <vector>

#include "base/runtime_error.hpp"

namespace tessel::dispatch {

const MemberDesc* FindMember(const InterfaceDesc& iface, DispId dispid, uint16_t flags) {
  for (const MemberDesc& m : iface.members) {
    if (m.dispid != dispid) continue;
    // An assignment is never mixed with a read: the assignment bit must stand
    // alone, and a read (method or property) must not carry it.
    if (m.kind == InvokeKind::kPropertyPut) {
      if (flags == Flag(InvokeKind::kPropertyPut)) return &m;
    } else if ((flags & Flag(InvokeKind::kPropertyPut)) == 0 && (flags & Flag(m.kind)) != 0) {
      return &m;
    }
  }
  return nullptr;
}

namespace {

// The argument converted to the declared type, or false when it cannot be.
bool Convert(const Variant& arg, ValueType type, Variant& out) {
  VarType target;
  switch (type) {
    case ValueType::kVariant:
      out = arg;
      return true;
    case ValueType::kI2: target = VarType::kI2; break;
    case ValueType::kI4: target = VarType::kI4; break;
    case ValueType::kText: target = VarType::kText; break;
    default: return false;  // no parameter is declared void
  }
  try {
    out = arg.ChangeType(target);
  } catch (const Error&) {
    return false;
  }
  return out.type() == target;
}

ErrorRecord RecordFor(const InterfaceDesc& iface, RuntimeErrc code) {
  return ErrorRecord{static_cast<int32_t>(code), std::string(iface.errorSource),
                     std::string(RuntimeErrorDescription(code)), {}, 0};
}

}  // namespace

void RaiseRefusedText(const MemberDesc& m, size_t index) {
  if (index < m.params.size() && m.params[index].refuseText != nullptr) m.params[index].refuseText();
  RaiseRuntimeError(RuntimeErrc::kTypeMismatch);
}

InvokeResult Invoke(const InterfaceDesc& iface, void* object, DispId dispid, uint16_t flags,
                    std::span<Variant> args, int refusedText) {
  InvokeResult out;
  const MemberDesc* m = FindMember(iface, dispid, flags);
  if (m == nullptr || m->handler == nullptr) {
    out.status = InvokeStatus::kMemberNotFound;
    return out;
  }
  if (args.size() != m->params.size()) {
    out.status = InvokeStatus::kBadParamCount;
    return out;
  }
  // The member works on converted copies, so a refusal or an error leaves the
  // caller's arguments as they were.
  std::vector<Variant> call(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (static_cast<int>(i) == refusedText) {
      if (m->params[i].refuseText == nullptr) {
        out.status = InvokeStatus::kTypeMismatch;
        out.badArgument = static_cast<int>(i);
        return out;
      }
      try {
        RaiseRefusedText(*m, i);
      } catch (const Error& e) {
        out.status = InvokeStatus::kException;
        out.error = e.record();
        return out;
      }
    }
    if (!Convert(args[i], m->params[i].type, call[i])) {
      out.status = InvokeStatus::kTypeMismatch;
      out.badArgument = static_cast<int>(i);
      return out;
    }
  }

  out.member = m;
  try {
    out.result = m->handler(object, call);
  } catch (const Error& e) {
    out.status = InvokeStatus::kException;
    out.error = e.record();
    return out;
  } catch (const std::bad_alloc&) {
    out.status = InvokeStatus::kException;
    out.error = RecordFor(iface, RuntimeErrc::kOutOfMemory);
    return out;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (m->params[i].byRef) args[i] = std::move(call[i]);
  }
  return out;
}

}  // namespace tessel::dispatch
