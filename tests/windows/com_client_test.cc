// A C++ client of TesselServer16.tessel in another process, late-bound
// through IDispatch and early-bound through the dual interface's vtable.
//   com_client_test.exe <folder for the database files>
// The last line is "<n> passed, <m> failed, <k> skipped"; the exit code is 0
// only when nothing failed.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

#include "com/com_ids.hpp"
#include "tessel_vtable.h"

namespace {

// How long a test waits for the server to end. It only bounds a failing
// run: on a loaded two-core machine running the whole test command, Wine
// has taken longer than 15 s to end an idle server.
constexpr DWORD kServerEndMs = 60000;

using tessel::com::_tessel;

// Check and CheckHr add to these counts, and wmain prints them and derives the exit code from
// failed alone, so a skipped check is reported without failing the run.
int passed = 0;
int failed = 0;
int skipped = 0;

// A failed check is counted and printed, and the test goes on. Callers must therefore test a
// pointer themselves before using it, even after a check on the call that should have filled it.
void Check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what);
  }
}

// The status must match exactly: another success code such as S_FALSE fails where S_OK is wanted,
// which a SUCCEEDED test would let through.
void CheckHr(HRESULT got, HRESULT want, const char* what) {
  if (got == want) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s: status 0x%08lX, want 0x%08lX\n", what, static_cast<unsigned long>(got),
                static_cast<unsigned long>(want));
  }
}

// The length comes from SysStringLen, so a null character inside the string counts in the
// comparison. A null BSTR equals L"", which lets CheckException expect an empty help file whether
// the field arrives null or empty.
bool Same(BSTR b, const wchar_t* want) {
  return std::wstring(b ? b : L"", b ? SysStringLen(b) : 0) == want;
}

// A BSTR owned for one scope.
class Bstr {
 public:
  explicit Bstr(const wchar_t* text) : b_(SysAllocString(text)) {}
  ~Bstr() { SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  // For by-reference BSTR parameters. Should the callee replace the string, the destructor frees
  // the one that is in b_ by then.
  BSTR* ref() { return &b_; }
  BSTR get() const { return b_; }

 private:
  BSTR b_;
};

// A VARIANT owned for one scope. The C++ type of the argument picks the tag: short{5} becomes
// VT_I2 and long{77} VT_I4. A bare 5 does not compile, since it converts equally well to short,
// long and double.
class Var {
 public:
  // The other constructors delegate here, so VariantClear in the destructor meets a valid VARIANT
  // in every case.
  Var() { VariantInit(&v_); }
  explicit Var(short i) : Var() { V_VT(&v_) = VT_I2; V_I2(&v_) = i; }
  explicit Var(long i) : Var() { V_VT(&v_) = VT_I4; V_I4(&v_) = i; }
  explicit Var(double d) : Var() { V_VT(&v_) = VT_R8; V_R8(&v_) = d; }
  explicit Var(const wchar_t* s) : Var() { V_VT(&v_) = VT_BSTR; V_BSTR(&v_) = SysAllocString(s); }
  ~Var() { VariantClear(&v_); }
  Var(const Var&) = delete;
  Var& operator=(const Var&) = delete;
  VARIANT* get() { return &v_; }
  // Gives the VARIANT itself for parameters such as the field name of put_Field, where get() would
  // give its address.
  VARIANT& operator*() { return v_; }

 private:
  VARIANT v_;
};

// Late-bound call by name. `args` in declared order; a property assignment's
// value last. Fills `ex` on DISP_E_EXCEPTION.
HRESULT Call(IDispatch* d, const wchar_t* name, WORD flags, std::vector<VARIANT*> args,
             VARIANT* result, EXCEPINFO* ex) {
  DISPID id;
  LPOLESTR n = const_cast<LPOLESTR>(name);
  HRESULT hr = d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id);
  // An unknown name returns here, before ex is reset or Invoke is reached, so the caller sees the
  // look-up's own status.
  if (FAILED(hr)) return hr;
  // Invoke takes arguments last first: {city, oslo} for Field is sent as {oslo, city}. The copies
  // are shallow and still point at the callers' strings and variables, so they must not be cleared
  // here.
  std::vector<VARIANTARG> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(**it);
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS p{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  // An assignment must name its new value with DISPID_PROPERTYPUT. One named argument refers to
  // the first array element, which after the reversal is the value. p keeps only the address of
  // put, so put has to live until Invoke returns.
  if (flags == DISPATCH_PROPERTYPUT) {
    p.rgdispidNamedArgs = &put;
    p.cNamedArgs = 1;
  }
  UINT argErr = 0;
  // This overwrites the strings of an earlier error without freeing them, so ClearExcepInfo must
  // have run on ex since the last failure that filled it.
  if (ex != nullptr) *ex = EXCEPINFO{};
  return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &p, result, ex, &argErr);
}

// SysFreeString accepts null, so a partly filled record is fine. The reset at the end keeps a
// second call from freeing the same strings again.
void ClearExcepInfo(EXCEPINFO& ex) {
  SysFreeString(ex.bstrSource);
  SysFreeString(ex.bstrDescription);
  SysFreeString(ex.bstrHelpFile);
  ex = EXCEPINFO{};
}

// Checks a late-bound failure carried every field of the error record.
void CheckException(HRESULT hr, EXCEPINFO& ex, long number, const wchar_t* description,
                    const wchar_t* helpFile, DWORD helpContext, const char* what) {
  CheckHr(hr, DISP_E_EXCEPTION, what);
  // The scode packs the error number into a failure HRESULT: for 220, which is 0xDC, MAKE_HRESULT
  // gives 0x800A00DC.
  CheckHr(ex.scode, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number), what);
  // The expected source is the same text whichever member failed; it does not follow the name of
  // the member called.
  Check(Same(ex.bstrSource, L"Tessel.AddField"), what);
  Check(Same(ex.bstrDescription, description), what);
  Check(Same(ex.bstrHelpFile, helpFile), what);
  Check(ex.dwHelpContext == helpContext, what);
  // The strings are released here, so callers can pass the same ex to their next Call.
  ClearExcepInfo(ex);
}

// Wine's ntdll exports wine_get_version and the one in Windows does not. The answer decides
// whether two known gaps of that host count as skipped or as failed.
bool RunningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The server process, to watch it end.
HANDLE OpenServerProcess() {
  // Returns null both when no process matches and when the snapshot fails. Otherwise the caller
  // owns the handle and must close it.
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32W e{};
  // Process32FirstW fails unless dwSize holds the size of the structure.
  e.dwSize = sizeof e;
  HANDLE found = nullptr;
  for (BOOL ok = Process32FirstW(snap, &e); ok && found == nullptr; ok = Process32NextW(snap, &e)) {
    // The match is by image name without regard to case, and the first process that can be opened
    // is taken, whichever client started it.
    if (lstrcmpiW(e.szExeFile, L"TSSL16.EXE") == 0) {
      // SYNCHRONIZE is the one right a wait needs. If the process cannot be opened, found stays
      // null and the loop tries the next entry.
      found = OpenProcess(SYNCHRONIZE, FALSE, e.th32ProcessID);
    }
  }
  CloseHandle(snap);
  return found;
}

// Reads only the registration, the names and the type library, so it needs no open database and
// leaves the object's state alone for the tests after it.
void TestRegistrationAndTypeInfo(IDispatch* d) {
  CLSID cls;
  CheckHr(CLSIDFromProgID(L"TesselServer16.tessel", &cls), S_OK, "programmatic id known");
  Check(IsEqualCLSID(cls, tessel::com::ClassId()), "programmatic id names the class");

  // Names compare without regard to case.
  for (const wchar_t* name : {L"fieldcount", L"FIELDCOUNT", L"FieldCount"}) {
    DISPID id = 0;
    LPOLESTR n = const_cast<LPOLESTR>(name);
    CheckHr(d->GetIDsOfNames(IID_NULL, &n, 1, LOCALE_USER_DEFAULT, &id), S_OK, "look-up by name");
    Check(id == 0x6003004C, "FieldCount's dispatch id");
  }
  DISPID id = 0;
  LPOLESTR unknown = const_cast<LPOLESTR>(L"NoSuchMember");
  CheckHr(d->GetIDsOfNames(IID_NULL, &unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME,
          "unknown name");

  ITypeInfo* info = nullptr;
  CheckHr(d->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info), S_OK, "GetTypeInfo");
  // The failed GetTypeInfo is already counted, and everything below needs the pointer.
  if (info == nullptr) return;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(info->GetTypeAttr(&attr))) {
    Check(IsEqualIID(attr->guid, tessel::com::InterfaceId()), "interface id");
    const WORD want = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE;
    // Masking with want ignores other flags the interface may carry; only these three must be set.
    Check((attr->wTypeFlags & want) == want, "interface flags hidden, dual, nonextensible");
    Check(attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0, "interface version 1.0");
    // A TYPEATTR goes back to the type info that supplied it. attr is then free to be used again
    // for the vtable half.
    info->ReleaseTypeAttr(attr);
  }
  // The vtable half of the dual interface is the one restricted to
  // automation types.
  HREFTYPE vtableHalf = 0;
  ITypeInfo* vtableInfo = nullptr;
  // For a dual interface, index -1 asks the dispatch half for a reference to its vtable half, and
  // GetRefTypeInfo turns that reference into a type info.
  if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &vtableHalf)) &&
      SUCCEEDED(info->GetRefTypeInfo(vtableHalf, &vtableInfo))) {
    if (SUCCEEDED(vtableInfo->GetTypeAttr(&attr))) {
      Check(attr->typekind == TKIND_INTERFACE && (attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION),
            "the vtable half is an automation interface");
      // IUnknown's 3 entries, IDispatch's 4, then the 28 members.
      Check(attr->cbSizeVft == (7 + 28) * sizeof(void*), "the vtable holds 35 entries");
      vtableInfo->ReleaseTypeAttr(attr);
    }
    vtableInfo->Release();
  } else {
    Check(false, "the vtable half of the dual interface");
  }
  BSTR name = nullptr, doc = nullptr;
  DWORD context = 0;
  // The strings returned belong to the caller, who frees them below. They start as null, so a
  // failed call leaves nothing harmful to free.
  CheckHr(info->GetDocumentation(0x60030028, &name, &doc, &context, nullptr), S_OK,
          "OpenDataBase documented");
  Check(Same(name, L"OpenDataBase") && Same(doc, L"Opens a database for use.") && context == 501,
        "OpenDataBase's help string and context");
  SysFreeString(name);
  SysFreeString(doc);
  ITypeLib* lib = nullptr;
  UINT index = 0;
  if (SUCCEEDED(info->GetContainingTypeLib(&lib, &index))) {
    TLIBATTR* la = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&la))) {
      Check(IsEqualGUID(la->guid, tessel::com::LibraryId()), "library id");
      Check(la->lcid == 0x0409 && la->wMajorVerNum == 1 && la->wMinorVerNum == 0,
            "library locale and version");
      lib->ReleaseTLibAttr(la);
    }
    BSTR libName = nullptr, libDoc = nullptr, helpFile = nullptr;
    // Member id -1 asks for the documentation of the library itself, not of one of its types.
    lib->GetDocumentation(-1, &libName, &libDoc, nullptr, &helpFile);
    Check(Same(libName, L"TesselServer16") && Same(libDoc, L"Tessel Ole Server 16 Bit"),
          "library name and help string");
    SysFreeString(libName);
    SysFreeString(libDoc);
    SysFreeString(helpFile);
    lib->Release();
  }
  info->Release();
}

void TestLateBound(IDispatch* d, const std::wstring& folder) {
  // Must start with no database open, because the first call expects error 220. It leaves late.tdb
  // closed, with the fields Age and City, for TestOutsideText to reopen.
  EXCEPINFO ex{};
  Var result;
  HRESULT hr = Call(d, L"DatabaseName", DISPATCH_METHOD, {}, result.get(), &ex);
  CheckException(hr, ex, 220, L"Database Not Open", L"tessel.Hlp", 2220, "DatabaseName on a new object");

  // A read-only property has no assignment entry: refused before any code
  // of the object runs, so the guard's error 220 is not raised either.
  Var five(short{5});
  // Here DISP_E_MEMBERNOTFOUND comes back as the status of Invoke itself, not as DISP_E_EXCEPTION
  // with an error record.
  CheckHr(Call(d, L"RecordCount", DISPATCH_PROPERTYPUT, {five.get()}, nullptr, &ex),
          DISP_E_MEMBERNOTFOUND, "assigning RecordCount");

  CheckHr(Call(d, L"StartCreate", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "StartCreate");
  // By-reference arguments as typed references: AddField writes the length.
  BSTR fieldName = SysAllocString(L"Age");
  // Type 3 is an integer field. The length starts at 8 so that the 0 written by AddField can be
  // seen.
  short type = 3, len = 8;
  VARIANT rName, rType, rLen;
  // The three variants own nothing. They point at fieldName, type and len, which must outlive the
  // call, and fieldName is freed separately afterwards.
  V_VT(&rName) = VT_BYREF | VT_BSTR; V_BSTRREF(&rName) = &fieldName;
  V_VT(&rType) = VT_BYREF | VT_I2; V_I2REF(&rType) = &type;
  V_VT(&rLen) = VT_BYREF | VT_I2; V_I2REF(&rLen) = &len;
  CheckHr(Call(d, L"AddField", DISPATCH_METHOD, {&rName, &rType, &rLen}, nullptr, &ex), S_OK,
          "AddField with typed references");
  Check(len == 0 && type == 3 && Same(fieldName, L"Age"), "AddField set only the length to 0");
  SysFreeString(fieldName);

  // The same through references to variants, as scripts pass variables.
  Var vName(L"City"), vType(short{10}), vLen(short{12});
  VARIANT refs[3];
  VARIANT* targets[3] = {vName.get(), vType.get(), vLen.get()};
  for (int i = 0; i < 3; ++i) {
    // Each element refers to a VARIANT owned by a Var above, so the array itself needs no
    // clearing. Type 10 is a text field, whose length of 12 has to come back untouched.
    V_VT(&refs[i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&refs[i]) = targets[i];
  }
  CheckHr(Call(d, L"AddField", DISPATCH_METHOD, {&refs[0], &refs[1], &refs[2]}, nullptr, &ex), S_OK,
          "AddField with variant references");
  Check(V_VT(vLen.get()) == VT_I2 && V_I2(vLen.get()) == 12, "a text field's length stays");

  const std::wstring path = folder + L"late.tdb";
  Var vPath(path.c_str()), vOver(short{1});
  CheckHr(Call(d, L"CreateDataBase", DISPATCH_METHOD, {vPath.get(), vOver.get()}, nullptr, &ex), S_OK,
          "CreateDataBase");
  CheckHr(Call(d, L"OpenDataBase", DISPATCH_METHOD, {vPath.get()}, nullptr, &ex), S_OK, "OpenDataBase");

  Var nope(L"Nope"), value(short{1});
  // The field name comes first and the new value last, as Call expects for an assignment.
  hr = Call(d, L"Field", DISPATCH_PROPERTYPUT, {nope.get(), value.get()}, nullptr, &ex);
  CheckException(hr, ex, 240, L"Invalid Field Name", L"tessel.Hlp", 2240, "assigning an unknown field");

  // A file another opener holds without sharing cannot be opened: the host's
  // own number with the open's own description, no help file or context.
  const std::wstring locked = folder + L"locked.tdb";
  // With late.tdb closed first, the error 220 after the failed open below shows that no database
  // was left open by it.
  CheckHr(Call(d, L"CloseDataBase", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "CloseDataBase");
  // FALSE lets the copy replace a locked.tdb left by an earlier run.
  CopyFileW(path.c_str(), locked.c_str(), FALSE);
  // A share mode of 0 refuses every other open of this file until the handle is closed, which is
  // what makes the server's open fail.
  HANDLE hold = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(hold != INVALID_HANDLE_VALUE, "holding a file without sharing");
  Var vLocked(locked.c_str());
  hr = Call(d, L"OpenDataBase", DISPATCH_METHOD, {vLocked.get()}, nullptr, &ex);
  CheckException(hr, ex, 70, L"Unknown Error Opening Database", L"", 0,
                 "OpenDataBase of a file held without sharing");
  CloseHandle(hold);
  hr = Call(d, L"FieldCount", DISPATCH_METHOD, {}, result.get(), &ex);
  CheckException(hr, ex, 220, L"Database Not Open", L"tessel.Hlp", 2220, "no database open after a failed open");

  // A shared open shares reading and writing with other openers, and the
  // system refuses to delete the file while it is open.
  CheckHr(Call(d, L"OpenDataBase", DISPATCH_METHOD, {vPath.get()}, nullptr, &ex), S_OK, "reopen");
  HANDLE shared = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(shared != INVALID_HANDLE_VALUE, "a second shared opener is admitted");
  if (shared != INVALID_HANDLE_VALUE) CloseHandle(shared);
  // Leaving out FILE_SHARE_WRITE conflicts with the write access the server already holds. The
  // last error is read straight after the call, before anything else can change it.
  HANDLE readOnlyShare = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(readOnlyShare == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION,
        "an opener that refuses writers is refused while the server writes");
  if (readOnlyShare != INVALID_HANDLE_VALUE) CloseHandle(readOnlyShare);
  // && runs left to right, so GetLastError is read only after DeleteFileW has failed.
  Check(!DeleteFileW(path.c_str()) && GetLastError() == ERROR_SHARING_VIOLATION,
        "deleting the open file is refused");
  CheckHr(Call(d, L"CloseDataBase", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "CloseDataBase");
}

std::string FileBytes(const std::wstring& path) {
  std::string out;
  // Sharing both reading and writing lets this open succeed while the server holds the database
  // open for writing, as it does for the first snapshot in TestOutsideText. A file that cannot be
  // opened gives an empty string.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return out;
  char buf[4096];
  // At the end of the file ReadFile succeeds with n at 0, so the loop has to test the count as
  // well as the result.
  DWORD n = 0;
  while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(h);
  return out;
}

// Texts the code page cannot hold, late-bound: each refused with the error
// of what it is for, before the member runs, with the file, the folder and
// the edit buffer as they were. A file name with an accent is the file of
// that name in the file system.
void TestOutsideText(IDispatch* d, const std::wstring& folder) {
  EXCEPINFO ex{};
  // This is the file TestLateBound created and closed, so that test has to run first.
  const std::wstring path = folder + L"late.tdb";
  Var vPath(path.c_str());
  CheckHr(Call(d, L"OpenDataBase", DISPATCH_METHOD, {vPath.get()}, nullptr, &ex), S_OK,
          "open for the outside texts");
  CheckHr(Call(d, L"AddNew", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "AddNew");
  Var city(L"City"), oslo(L"Oslo"), age(L"Age"), one(short{1});
  CheckHr(Call(d, L"Field", DISPATCH_PROPERTYPUT, {city.get(), oslo.get()}, nullptr, &ex), S_OK,
          "City = Oslo");
  CheckHr(Call(d, L"Field", DISPATCH_PROPERTYPUT, {age.get(), one.get()}, nullptr, &ex), S_OK,
          "Age = 1");
  Var updated;
  CheckHr(Call(d, L"Update", DISPATCH_METHOD, {}, updated.get(), &ex), S_OK, "Update");
  // Makes the record just written the current one, so a later read of City gives Oslo unless one
  // of the refused calls disturbed it.
  CheckHr(Call(d, L"MoveFirst", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "MoveFirst");
  // Taken after Update, so that the comparison at the end covers the refused calls and not the
  // record added above.
  const std::string before = FileBytes(path);

  const std::wstring texts[] = {
      L"\u0141ukasz",                              // Polish
      L"Y\u0131lmaz",                              // Turkish dotless i
      L"\u041C\u043E\u0441\u043A\u0432\u0430",  // Cyrillic
      L"\u65E5\u672C",                            // CJK
      std::wstring{L'o', L'k', 0xD83D, 0xDE00},    // an emoji
      std::wstring{L'x', 0xD800},                  // a lone surrogate
  };
  for (const std::wstring& t : texts) {
    // SysAllocString copies the 16-bit units as they are, so even the lone surrogate reaches the
    // call unchanged.
    Var text(t.c_str()), x(L"x"), eq(L"="), cityName(L"City");
    const std::wstring outsideFile = folder + t + L".tdb";
    Var file(outsideFile.c_str()), over(short{-1});
    HRESULT hr = Call(d, L"Field", DISPATCH_PROPERTYPUT, {city.get(), text.get()}, nullptr, &ex);
    CheckException(hr, ex, 310, L"Invalid Field Information", L"tessel.Hlp", 2310,
                   "Field assignment of text outside the code page");
    // The error depends on the role of the text, not on the text: 240 as a field name, 260 as a
    // comparison, 310 as a value or search item, and 64 as a file name.
    hr = Call(d, L"Field", DISPATCH_PROPERTYPUT, {text.get(), x.get()}, nullptr, &ex);
    CheckException(hr, ex, 240, L"Invalid Field Name", L"tessel.Hlp", 2240,
                   "a field name outside the code page");
    hr = Call(d, L"FindFirst", DISPATCH_METHOD, {cityName.get(), text.get(), x.get()}, nullptr, &ex);
    CheckException(hr, ex, 260, L"Invalid Comparison Type", L"tessel.Hlp", 2260,
                   "a comparison outside the code page");
    hr = Call(d, L"FindFirst", DISPATCH_METHOD, {cityName.get(), eq.get(), text.get()}, nullptr, &ex);
    CheckException(hr, ex, 310, L"Invalid Field Information", L"tessel.Hlp", 2310,
                   "a search item outside the code page");
    hr = Call(d, L"OpenDataBase", DISPATCH_METHOD, {file.get()}, nullptr, &ex);
    CheckException(hr, ex, 64, L"Bad file name", L"", 0, "opening a name outside the code page");
    hr = Call(d, L"CreateDataBase", DISPATCH_METHOD, {file.get(), over.get()}, nullptr, &ex);
    CheckException(hr, ex, 64, L"Bad file name", L"", 0, "creating a name outside the code page");
    Check(GetFileAttributesW(outsideFile.c_str()) == INVALID_FILE_ATTRIBUTES,
          "no file is created under a name outside the code page");
    // Reading the field again on every pass shows which text did damage. It also shows that the
    // refused OpenDataBase and CreateDataBase calls did not close the database in use.
    Var got;
    CheckHr(Call(d, L"Field", DISPATCH_PROPERTYGET, {city.get()}, got.get(), &ex), S_OK,
            "Field read after the refusals");
    Check(V_VT(got.get()) == VT_BSTR && Same(V_BSTR(got.get()), L"Oslo"),
          "the refusals left the edit buffer and the open database as they were");
  }
  CheckHr(Call(d, L"CloseDataBase", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "CloseDataBase");
  Check(FileBytes(path) == before, "the refused texts left the file unchanged");

  // An accented name inside the code page is that name on disk.
  const std::wstring cafe = folder + L"caf\u00e9.tdb";
  Var vCafe(cafe.c_str()), zero(short{0});
  CheckHr(Call(d, L"StartCreate", DISPATCH_METHOD, {}, nullptr, &ex), S_OK, "StartCreate");
  Var name(L"N"), type(short{3}), len(short{0});
  CheckHr(Call(d, L"AddField", DISPATCH_METHOD, {name.get(), type.get(), len.get()}, nullptr, &ex),
          S_OK, "AddField");
  // No OpenDataBase follows, and TestVtable, which runs next on the same object, begins by
  // expecting error 220 for a closed database.
  CheckHr(Call(d, L"CreateDataBase", DISPATCH_METHOD, {vCafe.get(), zero.get()}, nullptr, &ex), S_OK,
          "CreateDataBase of an accented name");
  Check(GetFileAttributesW(cafe.c_str()) != INVALID_FILE_ATTRIBUTES,
        "the accented name is the file's wide name");
}

void TestVtable(IDispatch* d, const std::wstring& folder) {
  // The same object as in the late-bound tests, reached through a second reference that is
  // released at the end.
  _tessel* t = nullptr;
  CheckHr(d->QueryInterface(tessel::com::InterfaceId(), reinterpret_cast<void**>(&t)), S_OK,
          "QueryInterface for the dual interface");
  if (t == nullptr) return;

  BSTR name = nullptr;
  // An early-bound call returns the error's HRESULT directly, here 0x800A00DC, where Invoke would
  // return DISP_E_EXCEPTION and put it in scode.
  CheckHr(t->DatabaseName(&name), MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 220),
          "vtable DatabaseName on a closed object");
  SysFreeString(name);
  ISupportErrorInfo* sei = nullptr;
  if (SUCCEEDED(t->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)))) {
    CheckHr(sei->InterfaceSupportsErrorInfo(tessel::com::InterfaceId()), S_OK,
            "the interface supports error objects");
    sei->Release();
  } else {
    Check(false, "ISupportErrorInfo");
  }
  IErrorInfo* info = nullptr;
  // GetErrorInfo hands over this thread's current error object and clears it, so it is read here,
  // before further members are called. It should still describe the DatabaseName failure.
  if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
    BSTR source = nullptr, desc = nullptr;
    info->GetSource(&source);
    info->GetDescription(&desc);
    Check(Same(source, L"Tessel.AddField") && Same(desc, L"Database Not Open"),
          "vtable error object");
    SysFreeString(source);
    SysFreeString(desc);
    info->Release();
  } else if (RunningUnderWine()) {
    // This host does not carry error objects back across processes for
    // vtable calls; late-bound calls get them through EXCEPINFO.
    ++skipped;
  } else {
    Check(false, "vtable error object");
  }

  CheckHr(t->StartCreate(), S_OK, "vtable StartCreate");
  Bstr city(L"City");
  short type = 10, len = 16;
  CheckHr(t->AddField(city.ref(), &type, &len), S_OK, "vtable AddField text");
  Bstr age(L"Age");
  // type and len are passed by address and used again, so both are set afresh. The 8 makes the 0
  // written for an integer field visible.
  type = 3;
  len = 8;
  CheckHr(t->AddField(age.ref(), &type, &len), S_OK, "vtable AddField integer");
  Check(len == 0, "vtable AddField set the length to 0");

  const std::wstring path = folder + L"vtable.tdb";
  Bstr file(path.c_str());
  short over = 1;
  CheckHr(t->CreateDataBase(file.ref(), &over), S_OK, "vtable CreateDataBase");
  CheckHr(t->OpenDataBase(file.ref()), S_OK, "vtable OpenDataBase");
  CheckHr(t->AddNew(), S_OK, "vtable AddNew");
  // Omega has no place in code page 1252: its assignment is refused, and the
  // text that can be held crosses exactly.
  Var cityField(L"City"), omega(L"Ko\u00dfe \u03a9"), cityValue(L"Ko\u00dfe \u20ac");
  CheckHr(t->put_Field(*cityField, omega.get()), MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 310),
          "vtable Field assignment of text outside the code page");
  CheckHr(t->put_Field(*cityField, cityValue.get()), S_OK, "vtable Field assignment");
  Var ageField(L"Age"), ageValue(long{77});
  CheckHr(t->put_Field(*ageField, ageValue.get()), S_OK, "vtable Field assignment");
  // Starts at -1 so that the 0 checked below must have been written by the call.
  short updated = -1;
  CheckHr(t->Update(&updated), S_OK, "vtable Update");
  Check(updated == 0, "Update returns 0");
  short count = 0;
  CheckHr(t->get_RecordCount(&count), S_OK, "vtable RecordCount");
  Check(count == 1, "one record");
  CheckHr(t->MoveFirst(), S_OK, "vtable MoveFirst");
  long record = 0;
  CheckHr(t->get_Record(&record), S_OK, "vtable Record");
  Check(record == 1, "record 1");
  Var got;
  CheckHr(t->get_Field(*cityField, got.get()), S_OK, "vtable Field read");
  Check(V_VT(got.get()) == VT_BSTR && Same(V_BSTR(got.get()), L"Ko\u00dfe \u20ac"),
        "text crosses exactly");
  Var gotAge;
  CheckHr(t->get_Field(*ageField, gotAge.get()), S_OK, "vtable Field read");
  // The value went in as a VT_I4 of 77 and comes back as VT_I2, so the type read follows the field
  // and not the assignment.
  Check(V_VT(gotAge.get()) == VT_I2 && V_I2(gotAge.get()) == 77, "an integer field reads as VT_I2");
  // The first record is number 1, so 0 lies just below the valid range and is refused with error
  // 210.
  long bad = 0;
  CheckHr(t->put_Record(&bad), MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, 210),
          "vtable Record = 0");
  short eof = 0;
  CheckHr(t->get_EOF(&eof), S_OK, "vtable EOF");
  Check(eof == 0, "one record after MoveFirst: EOF is False");
  CheckHr(t->CloseDataBase(), S_OK, "vtable CloseDataBase");
  // Drops only the reference from QueryInterface. wmain still holds d, so the object and its
  // server live on.
  t->Release();
}

// A lock on the class factory keeps the server after its last object; the
// server ends when the lock goes too.
void TestServerLock() {
  // Runs after wmain has released its object and waited for that server to end, so the process
  // watched here is normally a new one.
  IClassFactory* factory = nullptr;
  CheckHr(CoGetClassObject(tessel::com::ClassId(), CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                           reinterpret_cast<void**>(&factory)),
          S_OK, "the class factory");
  if (factory == nullptr) return;
  // An object first, so that the server, once started, ends in every case
  // below when the object goes.
  IDispatch* object = nullptr;
  CheckHr(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)), S_OK,
          "CreateInstance");
  // The status is kept and judged later, because E_NOTIMPL is accepted under Wine. The lock must
  // be requested before the object is released, or nothing would hold the server in between.
  const HRESULT locked = factory->LockServer(TRUE);
  if (object != nullptr) object->Release();
  if (locked == E_NOTIMPL && RunningUnderWine()) {
    // This host's proxy of a class factory does not pass LockServer on to
    // the server.
    ++skipped;
    factory->Release();
    return;
  }
  CheckHr(locked, S_OK, "LockServer(TRUE)");
  // Opened while the lock should be holding the server. The handle stays valid after the process
  // ends, so the last wait cannot miss the end.
  HANDLE server = OpenServerProcess();
  Check(server != nullptr, "the locked server runs");
  if (server != nullptr) {
    // The timeout is the passing result, so a good run spends the full two seconds here.
    Check(WaitForSingleObject(server, 2000) == WAIT_TIMEOUT,
          "a lock keeps the server after its last object");
  }
  CheckHr(factory->LockServer(FALSE), S_OK, "LockServer(FALSE)");
  factory->Release();
  if (server != nullptr) {
    // This wait returns as soon as the process ends; the long limit is used up only when the
    // server stays.
    Check(WaitForSingleObject(server, kServerEndMs) == WAIT_OBJECT_0, "the server ends with its last lock");
    CloseHandle(server);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: com_client_test <folder>\n");
    return 2;
  }
  const std::wstring folder = argv[1];
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IDispatch* d = nullptr;
  // CLSCTX_LOCAL_SERVER asks for a server in a process of its own, so the calls below cross a
  // process boundary.
  const HRESULT hr = CoCreateInstance(tessel::com::ClassId(), nullptr, CLSCTX_LOCAL_SERVER,
                                      IID_IDispatch, reinterpret_cast<void**>(&d));
  CheckHr(hr, S_OK, "CoCreateInstance");
  if (d != nullptr) {
    // The four tests share one object and one folder, and the order matters: each leaves the
    // object without an open database, and TestOutsideText needs the file from TestLateBound.
    TestRegistrationAndTypeInfo(d);
    TestLateBound(d, folder);
    TestOutsideText(d, folder);
    TestVtable(d, folder);
    // Releasing the last object ends the server process.
    HANDLE server = OpenServerProcess();
    Check(server != nullptr, "the server process runs while an object lives");
    // The server's handle is opened before this release, because afterwards the process may be
    // gone too soon to be found by name.
    d->Release();
    if (server != nullptr) {
      Check(WaitForSingleObject(server, kServerEndMs) == WAIT_OBJECT_0,
            "the server ends when its last object is released");
      CloseHandle(server);
    }
  }
  // Runs even when CoCreateInstance failed, since it gets its own class factory and object.
  TestServerLock();
  // Comes last because every interface pointer has to be released before COM is shut down on this
  // thread.
  CoUninitialize();
  std::printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
  return failed == 0 ? 0 : 1;
}
