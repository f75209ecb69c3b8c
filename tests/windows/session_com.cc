// Runs the scripted session through TesselServer16.tessel in another
// process, early-bound through the dual interface's vtable:
//   session_com.exe <database path>
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <string>

#include "com/com_ids.hpp"
#include "com/com_text.hpp"
#include "tessel_vtable.h"
#include "tests/windows/session.hpp"

namespace {

using tessel::Variant;
using tessel::com::FromBstr;
using tessel::com::ToBstr;

// Carries a failed call's HRESULT and the method's name from Ok up to the catch in wmain, so the
// first failure ends the session while Release and CoUninitialize still run. The callers pass
// string literals for `what`, so the bare pointer outlives the throw.
struct Failed {
  HRESULT hr;
  const char* what;
};

// Tests with FAILED, so S_FALSE and other success codes pass as success.
void Ok(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw Failed{hr, what};
}

// The members the session calls, with the in-process signatures, each one
// call of the vtable.
class ComDb {
 public:
  explicit ComDb(tessel::com::_tessel* t) : t_(t) {}

  void StartCreate() { Ok(t_->StartCreate(), "StartCreate"); }
  // The arguments go both ways: the server may replace the string or change the numbers, so all
  // three are copied back, even after a failure. The BSTR is freed before Ok, which may throw and
  // would otherwise leak it.
  void AddField(std::string& name, int16_t& type, int16_t& length) {
    BSTR n = ToBstr(name);
    short ty = type, len = length;
    const HRESULT hr = t_->AddField(&n, &ty, &len);
    name = FromBstr(n);
    SysFreeString(n);
    type = ty;
    length = len;
    Ok(hr, "AddField");
  }
  void CreateDataBase(std::string& path, int16_t& overwrite) {
    BSTR p = ToBstr(path);
    short o = overwrite;
    const HRESULT hr = t_->CreateDataBase(&p, &o);
    SysFreeString(p);
    Ok(hr, "CreateDataBase");
  }
  void OpenDataBase(std::string& path) {
    BSTR p = ToBstr(path);
    const HRESULT hr = t_->OpenDataBase(&p);
    SysFreeString(p);
    Ok(hr, "OpenDataBase");
  }
  void CloseDataBase() { Ok(t_->CloseDataBase(), "CloseDataBase"); }
  void AddNew() { Ok(t_->AddNew(), "AddNew"); }
  int16_t Update() {
    short r = -1;
    Ok(t_->Update(&r), "Update");
    return r;
  }
  // Both VARIANTs stay this side's to clear, and are cleared before Ok can throw.
  void put_Field(const Variant& which, Variant& value) {
    VARIANT w, v;
    tessel::com::ToVariant(which, &w);
    tessel::com::ToVariant(value, &v);
    const HRESULT hr = t_->put_Field(w, &v);
    VariantClear(&w);
    VariantClear(&v);
    Ok(hr, "put_Field");
  }
  // Passes a copy because the vtable wants a long*; what the server leaves in it does not reach
  // `n`.
  void put_Record(int32_t& n) {
    long r = n;
    Ok(t_->put_Record(&r), "put_Record");
  }
  void MoveLast() { Ok(t_->MoveLast(), "MoveLast"); }
  void FindFirst(std::string& field, std::string& comparison, Variant& item) {
    BSTR f = ToBstr(field), c = ToBstr(comparison);
    VARIANT i;
    tessel::com::ToVariant(item, &i);
    const HRESULT hr = t_->FindFirst(&f, &c, &i);
    SysFreeString(f);
    SysFreeString(c);
    VariantClear(&i);
    Ok(hr, "FindFirst");
  }

 private:
  // Borrowed without AddRef; wmain holds the reference and releases it once the ComDb is gone.
  tessel::com::_tessel* t_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: session_com <database path>\n");
    return 2;
  }
  const std::wstring wide = argv[1];
  const std::string path(wide.begin(), wide.end());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Stays 1 when creation or any call fails; only a whole session sets 0.
  int rc = 1;
  tessel::com::_tessel* t = nullptr;
  HRESULT hr = CoCreateInstance(tessel::com::ClassId(), nullptr, CLSCTX_LOCAL_SERVER,
                                tessel::com::InterfaceId(), reinterpret_cast<void**>(&t));
  if (FAILED(hr)) {
    std::printf("CoCreateInstance failed: 0x%08lX\n", static_cast<unsigned long>(hr));
  } else {
    try {
      ComDb db(t);
      tessel::session::RunSession(db, path);
      std::printf("session done\n");
      rc = 0;
    } catch (const Failed& f) {
      std::printf("%s failed: 0x%08lX\n", f.what, static_cast<unsigned long>(f.hr));
    }
    // Must come before CoUninitialize, which tears down the apartment the proxy lives in.
    t->Release();
  }
  CoUninitialize();
  return rc;
}
