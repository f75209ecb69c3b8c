#include "com/byref_variables.hpp"

#include <oleauto.h>

#include <cstring>

namespace tessel::com {
namespace {

// The entry of `info` with that id whose kind `flags` asks for; null if none.
// The caller releases it with ReleaseFuncDesc.
FUNCDESC* FindFunc(ITypeInfo* info, DISPID id, WORD flags) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return nullptr;
  const WORD funcs = attr->cFuncs;
  info->ReleaseTypeAttr(attr);
  // An assignment matches only an assignment entry; a read or call either.
  const WORD wanted = (flags & DISPATCH_PROPERTYPUT) ? static_cast<WORD>(INVOKE_PROPERTYPUT)
                                                     : (flags & (INVOKE_FUNC | INVOKE_PROPERTYGET));
  for (WORD i = 0; i < funcs; ++i) {
    FUNCDESC* fd = nullptr;
    if (FAILED(info->GetFuncDesc(i, &fd))) continue;
    if (fd->memid == id && (fd->invkind & wanted) != 0) return fd;
    info->ReleaseFuncDesc(fd);
  }
  return nullptr;
}

// The declared type behind a by-reference parameter of one of the scalar
// types, or VT_EMPTY for every other parameter.
VARTYPE ScalarByRefType(const ELEMDESC& e) {
  if (e.tdesc.vt != VT_PTR || e.tdesc.lptdesc == nullptr) return VT_EMPTY;
  const VARTYPE vt = e.tdesc.lptdesc->vt;
  return vt == VT_I2 || vt == VT_I4 || vt == VT_BSTR ? vt : static_cast<VARTYPE>(VT_EMPTY);
}

bool SameValue(const VARIANT& a, const VARIANT& b) {
  if (V_VT(&a) != V_VT(&b)) return false;
  switch (V_VT(&a)) {
    case VT_I2:
      return V_I2(&a) == V_I2(&b);
    case VT_I4:
      return V_I4(&a) == V_I4(&b);
    case VT_BSTR: {
      const UINT n = SysStringLen(V_BSTR(&a));
      return n == SysStringLen(V_BSTR(&b)) &&
             (n == 0 || std::memcmp(V_BSTR(&a), V_BSTR(&b), n * sizeof(OLECHAR)) == 0);
    }
    default:
      return false;
  }
}

}  // namespace

ByRefVariables::~ByRefVariables() {
  for (Temp& t : temps_) {
    VariantClear(&t.before);
    VariantClear(&t.value);
  }
}

HRESULT ByRefVariables::Prepare(ITypeInfo* info, DISPID id, WORD flags, const DISPPARAMS* params,
                                UINT* argErr) {
  original_ = const_cast<DISPPARAMS*>(params);
  if (params == nullptr || params->cArgs == 0) return S_OK;
  FUNCDESC* fd = FindFunc(info, id, flags);
  if (fd == nullptr) return S_OK;

  // The parameters that take arguments: all but a trailing result-only one.
  int declared = fd->cParams;
  if (declared > 0 && (fd->lprgelemdescParam[declared - 1].paramdesc.wParamFlags & PARAMFLAG_FRETVAL)) {
    --declared;
  }
  const UINT count = params->cArgs;
  const UINT named = params->cNamedArgs;
  args_.assign(params->rgvarg, params->rgvarg + count);
  temps_.reserve(count);  // the arguments point into temps_: it must never move

  HRESULT hr = S_OK;
  for (UINT j = 0; j < count; ++j) {
    // Named arguments come first and say their parameter; the assigned value
    // of an assignment is the last parameter. Positional ones are reversed.
    int p;
    if (j < named) {
      const DISPID n = params->rgdispidNamedArgs[j];
      p = n == DISPID_PROPERTYPUT ? declared - 1 : static_cast<int>(n);
    } else {
      p = static_cast<int>(count - 1 - j);
    }
    if (p < 0 || p >= declared) continue;
    const VARTYPE vt = ScalarByRefType(fd->lprgelemdescParam[p]);
    if (vt == VT_EMPTY || V_VT(&args_[j]) != (VT_BYREF | VT_VARIANT)) continue;

    VARIANT* variable = V_VARIANTREF(&args_[j]);
    while (variable != nullptr && V_VT(variable) == (VT_BYREF | VT_VARIANT)) {
      variable = V_VARIANTREF(variable);
    }
    if (variable == nullptr) continue;
    Temp& t = temps_.emplace_back();
    t.variable = variable;
    VariantInit(&t.before);
    VariantInit(&t.value);
    if (FAILED(VariantChangeTypeEx(&t.before, variable, LOCALE_USER_DEFAULT, 0, vt)) ||
        FAILED(VariantCopy(&t.value, &t.before))) {
      hr = DISP_E_TYPEMISMATCH;
      if (argErr != nullptr) *argErr = j;
      break;
    }
    VARIANTARG& arg = args_[j];
    VariantInit(&arg);
    V_VT(&arg) = static_cast<VARTYPE>(VT_BYREF | vt);
    if (vt == VT_I2) V_I2REF(&arg) = &V_I2(&t.value);
    if (vt == VT_I4) V_I4REF(&arg) = &V_I4(&t.value);
    if (vt == VT_BSTR) V_BSTRREF(&arg) = &V_BSTR(&t.value);
    adapted_ = true;
  }
  info->ReleaseFuncDesc(fd);
  if (adapted_) {
    copy_ = *params;
    copy_.rgvarg = args_.data();
  }
  return hr;
}

void ByRefVariables::StoreBack() {
  for (Temp& t : temps_) {
    if (SameValue(t.before, t.value)) continue;
    VARIANT fresh;
    VariantInit(&fresh);
    if (FAILED(VariantCopy(&fresh, &t.value))) continue;
    VariantClear(t.variable);
    *t.variable = fresh;
  }
}

}  // namespace tessel::com
