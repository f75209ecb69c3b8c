// Self-registration of the class: the class identifier with its local server
// path, programmatic identifier and type library; and the programmatic
// identifier's pointer back to the class. Both directions are idempotent.
//
//   HKCR\TesselServer16.tessel                 (default) "tessel"
//   HKCR\TesselServer16.tessel\CLSID           (default) {class id}
//   HKCR\CLSID\{class id}                      (default) "tessel"
//   HKCR\CLSID\{class id}\LocalServer32        (default) "<quoted path of the executable>"
//   HKCR\CLSID\{class id}\ProgID               (default) "TesselServer16.tessel"
//   HKCR\CLSID\{class id}\TypeLib              (default) {library id}
//   HKCR\CLSID\{class id}\Version              (default) "1.0"
//   HKCR\CLSID\{class id}\Programmable
// plus what the platform's type library registration writes (the library
// under HKCR\TypeLib\{library id}\1.0\409 and the interface under
// HKCR\Interface, with the automation marshaller that carries vtable calls
// across processes), and the library's path once more under the neutral
// locale, HKCR\TypeLib\{library id}\1.0\0\win64, where some marshallers
// look for it.
#pragma once

#include <windows.h>

namespace tessel::com {

HRESULT RegisterServer();
HRESULT UnregisterServer();

}  // namespace tessel::com
