#include "com/registration.hpp"

#include <oleauto.h>

#include <optional>
#include <string>

#include "com/com_ids.hpp"
#include "server/interface/tessel_interface.hpp"

namespace tessel::com {
namespace {

std::wstring Wide(std::string_view ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring ClassKey() { return L"CLSID\\" + GuidText(ClassId()); }

// HKCR\TypeLib\{library id}\<major>.<minor>\0
std::wstring NeutralLibraryKey() {
  const auto& v = server::TesselLibrary().version;
  return L"TypeLib\\" + GuidText(LibraryId()) + L"\\" + std::to_wstring(v.major) + L"." +
         std::to_wstring(v.minor) + L"\\0";
}

// Creates the key and, when given, sets its default value.
HRESULT SetKey(const std::wstring& key, const std::optional<std::wstring>& value) {
  HKEY h = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  if (value) {
    rc = RegSetValueExW(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                        static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(h);
  return HRESULT_FROM_WIN32(rc);
}

HRESULT DeleteTree(const std::wstring& key) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

bool KeyExists(const std::wstring& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

bool ExecutablePath(std::wstring& out) {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n == MAX_PATH) return false;
  out.assign(path, n);
  return true;
}

}  // namespace

HRESULT RegisterServer() {
  std::wstring exe;
  if (!ExecutablePath(exe)) return E_FAIL;

  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(exe.data(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  hr = RegisterTypeLib(lib, exe.data(), nullptr);
  lib->Release();
  if (FAILED(hr)) return hr;
  // The library is registered under its own locale (0x0409). Some type
  // library marshallers look only under the neutral locale when they build
  // the proxy for the vtable, so the same path is entered there too.
  hr = SetKey(NeutralLibraryKey() + L"\\win64", exe);
  if (FAILED(hr)) return hr;

  const std::wstring progId = Wide(server::kProgId);
  const std::wstring className = Wide(server::kClassName);
  const auto& v = server::TesselClass().version;
  const std::wstring cls = ClassKey();
  const struct {
    std::wstring key;
    std::optional<std::wstring> value;
  } keys[] = {
      {progId, className},
      {progId + L"\\CLSID", GuidText(ClassId())},
      {cls, className},
      {cls + L"\\LocalServer32", L"\"" + exe + L"\""},
      {cls + L"\\ProgID", progId},
      {cls + L"\\TypeLib", GuidText(LibraryId())},
      {cls + L"\\Version", std::to_wstring(v.major) + L"." + std::to_wstring(v.minor)},
      {cls + L"\\Programmable", std::nullopt},
  };
  for (const auto& k : keys) {
    hr = SetKey(k.key, k.value);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT UnregisterServer() {
  HRESULT hr = DeleteTree(Wide(server::kProgId));
  if (SUCCEEDED(hr)) hr = DeleteTree(ClassKey());
  if (FAILED(hr)) return hr;
  // The platform refuses to remove a library that is not registered, so a
  // second removal checks first and then has nothing to do.
  const auto& lib = server::TesselLibrary();
  hr = DeleteTree(NeutralLibraryKey());
  if (FAILED(hr)) return hr;
  if (KeyExists(L"TypeLib\\" + GuidText(LibraryId()))) {
    hr = UnRegisterTypeLib(LibraryId(), lib.version.major, lib.version.minor,
                           static_cast<LCID>(lib.lcid), SYS_WIN64);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace tessel::com
