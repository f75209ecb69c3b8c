// Script clients pass their variables by reference as references to
// variants (VT_BYREF | VT_VARIANT), whatever the parameter's declared type.
// The type library's Invoke takes such an argument only for a parameter
// declared as a reference to a variant and refuses it, as a type mismatch,
// for one declared as a reference to a 16-bit integer, a 32-bit integer or a
// text. Before such a call this adapter converts each of those variables to
// the declared type in a temporary and passes a reference to the temporary;
// after the call it stores into the client's variable only a value the
// member changed, so an unchanged variable keeps its own subtype.
#pragma once

#include <oaidl.h>

#include <vector>

namespace tessel::com {

class ByRefVariables {
 public:
  ByRefVariables() = default;
  ~ByRefVariables();
  ByRefVariables(const ByRefVariables&) = delete;
  ByRefVariables& operator=(const ByRefVariables&) = delete;

  // Prepares the arguments of the entry that `info` (the interface's vtable
  // half) describes for `id` and `flags`. Returns S_OK, or
  // DISP_E_TYPEMISMATCH with *argErr set when a variable does not convert;
  // an id or kind it does not know is left for Invoke to refuse.
  HRESULT Prepare(ITypeInfo* info, DISPID id, WORD flags, const DISPPARAMS* params, UINT* argErr);

  // The arguments to hand to Invoke: the client's own, or a copy with the
  // variables replaced by references to their temporaries.
  DISPPARAMS* params() { return adapted_ ? &copy_ : original_; }

  // After a successful call: stores each changed temporary back into the
  // client's variable.
  void StoreBack();

 private:
  struct Temp {
    VARIANT* variable;  // the client's variable
    VARIANT before;     // its value converted to the declared type
    VARIANT value;      // what the member sees and may change
  };

  DISPPARAMS* original_ = nullptr;
  bool adapted_ = false;
  DISPPARAMS copy_{};
  std::vector<VARIANTARG> args_;
  std::vector<Temp> temps_;
};

}  // namespace tessel::com
