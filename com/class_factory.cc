/*
 * Registers one static factory object with COM and answers calls on it. Creation requests go on to
 * CreateTesselObject, while LockServer raises or lowers the server's reference count. The cookie
 * filled in by OfferClassFactory is what RevokeClassFactory later needs to withdraw the
 * registration.
 */
#include "com/class_factory.hpp"

#include <objbase.h>

#include "com/com_ids.hpp"
#include "com/server_lifetime.hpp"
#include "com/tessel_object.hpp"

namespace tessel::com {
namespace {

// Lives for the whole process, so its own references are not counted; only
// the locks clients take on it keep the server alive.
class TesselFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed non-zero answers: nothing is counted or deleted, which is why QueryInterface can hand
  // out the pointer without calling AddRef.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return CreateTesselObject(riid, out);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      AddServerReference();
    } else {
      ReleaseServerReference();
    }
    return S_OK;
  }
};

TesselFactory gFactory;

}  // namespace

HRESULT OfferClassFactory(DWORD* cookie) {
  // Registering suspended holds back activation requests until CoResumeClassObjects, which runs
  // only if the registration succeeded.
  HRESULT hr = CoRegisterClassObject(ClassId(), &gFactory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, cookie);
  if (SUCCEEDED(hr)) hr = CoResumeClassObjects();
  return hr;
}

void RevokeClassFactory(DWORD cookie) { CoRevokeClassObject(cookie); }

}  // namespace tessel::com
