#include "com/tessel_object.hpp"

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <span>
#include <vector>

#include "com/byref_variables.hpp"
#include "com/com_error.hpp"
#include "com/com_ids.hpp"
#include "com/com_text.hpp"
#include "com/server_lifetime.hpp"
#include "tessel/tessel.hpp"
#include "server/interface/tessel_interface.hpp"
#include "tessel_vtable.h"

namespace tessel::com {
namespace {

ITypeInfo* gDispatchInfo = nullptr;   // what clients are given
ITypeInfo* gInterfaceInfo = nullptr;  // the vtable half, which Invoke calls through

// One call at a time in the whole process: the engine's objects run each
// call to its end before the next one starts, whichever client sent it.
SRWLOCK gCallLock = SRWLOCK_INIT;

class CallLock {
 public:
  CallLock() { AcquireSRWLockExclusive(&gCallLock); }
  ~CallLock() { ReleaseSRWLockExclusive(&gCallLock); }
  CallLock(const CallLock&) = delete;
  CallLock& operator=(const CallLock&) = delete;
};

// Reads parameter `p` of declared type `type` from where the entry received it.
std::optional<Variant> ReadArg(dispatch::ValueType type, void* p) {
  switch (type) {
    case dispatch::ValueType::kI2:
      return Variant(static_cast<int16_t>(*static_cast<short*>(p)));
    case dispatch::ValueType::kI4:
      return Variant(static_cast<int32_t>(*static_cast<long*>(p)));
    case dispatch::ValueType::kText:
      return Variant(FromBstr(*static_cast<BSTR*>(p)));
    case dispatch::ValueType::kVariant:
      return FromVariant(*static_cast<VARIANT*>(p));
    case dispatch::ValueType::kVoid:
      break;
  }
  return std::nullopt;
}

// Stores `v`, already of the declared type, where `p` points.
void WriteValue(dispatch::ValueType type, const Variant& v, void* p) {
  switch (type) {
    case dispatch::ValueType::kI2:
      *static_cast<short*>(p) = v.ToI2();
      break;
    case dispatch::ValueType::kI4:
      *static_cast<long*>(p) = v.ToI4();
      break;
    case dispatch::ValueType::kText: {
      BSTR* target = static_cast<BSTR*>(p);
      BSTR fresh = ToBstr(v.ToText());
      SysFreeString(*target);
      *target = fresh;
      break;
    }
    case dispatch::ValueType::kVariant: {
      VARIANT* target = static_cast<VARIANT*>(p);
      // A variable the client passed by reference: store into the variable.
      if (V_VT(target) == (VT_BYREF | VT_VARIANT)) target = V_VARIANTREF(target);
      VARIANT fresh;
      ToVariant(v, &fresh);
      VariantClear(target);
      *target = fresh;
      break;
    }
    case dispatch::ValueType::kVoid:
      break;
  }
}

// One of the references that keep the server process alive.
class ServerReference {
 public:
  ServerReference() { AddServerReference(); }
  ~ServerReference() { ReleaseServerReference(); }
  ServerReference(const ServerReference&) = delete;
  ServerReference& operator=(const ServerReference&) = delete;
};

class TesselObject final : public _tessel, public ISupportErrorInfo {
 public:
  TesselObject() = default;
  TesselObject(const TesselObject&) = delete;
  TesselObject& operator=(const TesselObject&) = delete;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, InterfaceId())) {
      *out = static_cast<_tessel*>(this);
    } else if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
      *out = static_cast<ISupportErrorInfo*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch, through the type library.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    gDispatchInfo->AddRef();
    *info = gDispatchInfo;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispGetIDsOfNames(gInterfaceInfo, names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    // The type library's Invoke refuses an id and kind it does not describe
    // (the read-only properties have no assignment entry), converts each
    // argument to its declared type, and turns a failed entry's error object
    // into EXCEPINFO.
    ByRefVariables variables;
    HRESULT hr = variables.Prepare(gInterfaceInfo, id, flags, params, argErr);
    if (FAILED(hr)) return hr;
    hr = gInterfaceInfo->Invoke(static_cast<_tessel*>(this), id, flags, variables.params(), result,
                                excep, argErr);
    if (SUCCEEDED(hr)) variables.StoreBack();
    return hr;
  }

  // ISupportErrorInfo
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return IsEqualIID(riid, InterfaceId()) ? S_OK : S_FALSE;
  }

  // The entries of _tessel, one per member of the table.
#include "tessel_forward.inc"

 private:
  HRESULT CallMember(size_t index, std::span<void* const> args, void* result);

  // Declared first, so destroyed last: the process may end as soon as the
  // reference goes, and by then the engine object is gone.
  ServerReference serverReference_;
  LONG refs_ = 1;
  Tessel engine_;
};

HRESULT TesselObject::CallMember(size_t index, std::span<void* const> args, void* result) {
  const dispatch::MemberDesc& m = server::TesselMembers()[index];
  try {
    std::vector<Variant> values;
    values.reserve(m.params.size());
    for (size_t i = 0; i < m.params.size(); ++i) {
      std::optional<Variant> v;
      try {
        v = ReadArg(m.params[i].type, args[i]);
      } catch (const TextRefused&) {
        // Before the member runs, with the parameter's own error.
        dispatch::RaiseRefusedText(m, i);
      }
      if (!v) return DISP_E_TYPEMISMATCH;
      values.push_back(std::move(*v));
    }
    const std::vector<Variant> given = values;

    dispatch::InvokeResult r;
    {
      CallLock lock;
      r = server::InvokeTessel(engine_, m.dispid, dispatch::Flag(m.kind), values);
    }
    switch (r.status) {
      case dispatch::InvokeStatus::kOk:
        break;
      case dispatch::InvokeStatus::kException:
        return RaiseComError(r.error, InterfaceId());
      case dispatch::InvokeStatus::kMemberNotFound:
        return DISP_E_MEMBERNOTFOUND;
      case dispatch::InvokeStatus::kBadParamCount:
        return DISP_E_BADPARAMCOUNT;
      case dispatch::InvokeStatus::kTypeMismatch:
        return DISP_E_TYPEMISMATCH;
    }
    // Only a variable the member changed is written back, so a client's
    // variable keeps its own value where the member left it alone.
    for (size_t i = 0; i < m.params.size(); ++i) {
      if (m.params[i].byRef && !(values[i] == given[i])) {
        WriteValue(m.params[i].type, values[i], args[i]);
      }
    }
    if (result != nullptr) WriteValue(m.result, r.result, result);
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const Error& e) {
    return RaiseComError(e.record(), InterfaceId());
  } catch (...) {
    // Nothing may unwind into the platform's caller.
    return E_UNEXPECTED;
  }
}

}  // namespace

HRESULT LoadTesselTypeInfo() {
  if (gInterfaceInfo != nullptr) return S_OK;
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return E_FAIL;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  ITypeInfo* info = nullptr;
  hr = lib->GetTypeInfoOfGuid(InterfaceId(), &info);
  lib->Release();
  if (FAILED(hr)) return hr;
  // A dual interface is described twice; calls go through the vtable half.
  HREFTYPE vtableHalf = 0;
  ITypeInfo* vtableInfo = nullptr;
  hr = info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf);
  if (SUCCEEDED(hr)) hr = info->GetRefTypeInfo(vtableHalf, &vtableInfo);
  if (FAILED(hr)) {
    info->Release();
    return hr;
  }
  gDispatchInfo = info;
  gInterfaceInfo = vtableInfo;
  return S_OK;
}

HRESULT CreateTesselObject(REFIID riid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  TesselObject* object = nullptr;
  try {
    object = new TesselObject();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  const HRESULT hr = object->QueryInterface(riid, out);
  object->Release();
  return hr;
}

}  // namespace tessel::com
