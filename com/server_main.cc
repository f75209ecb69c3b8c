// TSSL16.EXE: the out-of-process automation server of class `tessel`.
//
// Started by the platform (-Embedding) it offers the class factory and
// serves until the last object and lock of its clients are gone. Started
// directly it shows its refusal and ends. /RegServer and /UnregServer write
// and remove its registration.
#include <windows.h>
#include <objbase.h>

#include "com/class_factory.hpp"
#include "com/registration.hpp"
#include "com/server_lifetime.hpp"
#include "com/start_message.hpp"
#include "com/start_mode.hpp"
#include "com/tessel_object.hpp"

namespace {

int Serve() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
  int rc = 1;
  DWORD cookie = 0;
  if (SUCCEEDED(tessel::com::LoadTesselTypeInfo()) &&
      SUCCEEDED(tessel::com::OfferClassFactory(&cookie))) {
    tessel::com::WaitUntilServerIdle();
    tessel::com::RevokeClassFactory(cookie);
    rc = 0;
  }
  CoUninitialize();
  return rc;
}

int Registration(bool add) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const HRESULT hr = add ? tessel::com::RegisterServer() : tessel::com::UnregisterServer();
  CoUninitialize();
  return SUCCEEDED(hr) ? 0 : 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  switch (tessel::com::ReadStartMode(commandLine)) {
    case tessel::com::StartMode::kServe:
      return Serve();
    case tessel::com::StartMode::kRegister:
      return Registration(true);
    case tessel::com::StartMode::kUnregister:
      return Registration(false);
    case tessel::com::StartMode::kReportStartMessage:
      return tessel::com::ReportStartMessage() ? 0 : 1;
    case tessel::com::StartMode::kDirect:
      break;
  }
  tessel::com::ShowStartMessage();
  return 0;
}
