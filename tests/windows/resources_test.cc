// Reads the resources back from TSSL16.EXE, without running it, through the
// system's own resource and version functions:
//   resources_test.exe <path of TSSL16.EXE>
// The last line is "<n> passed, <m> failed"; the exit code is 0 only when
// nothing failed.
#include <windows.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "com/com_ids.hpp"

namespace {

// Shared by the three test functions. When one returns early because the file could not be read,
// its remaining checks count in neither total.
int passed = 0;
int failed = 0;

// Takes a fixed label, so a caller that loops over entries has to print the entry's details
// itself.
void Check(bool ok, const char* what) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    std::printf("FAIL %s\n", what);
  }
}

// Looks up one text under language 0409 and code page 04E4, which is 1252 in hexadecimal.
// `present` tells a missing entry from an empty one, since both return an empty string. The result
// is a copy and does not depend on the block.
std::wstring VersionString(std::vector<BYTE>& block, const wchar_t* key, bool* present) {
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904E4\\") + key;
  void* value = nullptr;
  UINT len = 0;
  *present = VerQueryValueW(block.data(), path.c_str(), &value, &len) != 0;
  if (!*present || value == nullptr) return {};
  const wchar_t* text = static_cast<const wchar_t*>(value);
  // The length counts the terminating NUL where there is one.
  while (len > 0 && text[len - 1] == L'\0') --len;
  return std::wstring(text, len);
}

// Reads the block once and queries it in place: the pointers VerQueryValueW returns point into
// `block`, which must therefore stay alive and keep its size until the end.
void TestVersionBlock(const wchar_t* exe) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe, &ignored);
  Check(size > 0, "the executable has a version block");
  if (size == 0) return;
  std::vector<BYTE> block(size);
  Check(GetFileVersionInfoW(exe, 0, size, block.data()) != 0, "version block readable");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  Check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) && fixed != nullptr,
        "fixed part present");
  if (fixed != nullptr) {
    // Each half packs two 16-bit parts, the higher first: 0x00010000 is 1.0, and the zero low half
    // adds .0.0.
    Check(fixed->dwFileVersionMS == 0x00010000 && fixed->dwFileVersionLS == 0, "file version 1.0.0.0");
    Check(fixed->dwProductVersionMS == 0x00010000 && fixed->dwProductVersionLS == 0,
          "product version 1.0.0.0");
    Check(fixed->dwFileFlagsMask == 0 && fixed->dwFileFlags == 0, "no file flags");
    Check(fixed->dwFileOS == VOS_DOS_WINDOWS16, "operating system: 16-bit Windows on DOS");
    Check(fixed->dwFileType == VFT_APP && fixed->dwFileSubtype == 0, "an application, subtype 0");
    Check(fixed->dwFileDateMS == 0 && fixed->dwFileDateLS == 0, "file date 0");
  }

  WORD* translation = nullptr;
  // The value is an array of WORD pairs and its length is in bytes, so 4 means at least one pair.
  // That test comes before the reads because && stops at the first failure. Only the first pair is
  // checked.
  Check(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void**>(&translation), &len) &&
            len >= 4 && translation[0] == 0x0409 && translation[1] == 1252,
        "language 0x0409, code page 1252");

  // OLESelfRegister expects an empty text, so it passes only through `present`; the null rows ask
  // for some text without fixing it.
  const struct {
    const wchar_t* key;
    const wchar_t* value;  // null: any non-empty text
  } entries[] = {
      {L"FileVersion", L"1.00"},
      {L"ProductVersion", L"1.00"},
      {L"ProductName", L"Tessel Ole Server"},
      {L"InternalName", L"TSSL16"},
      {L"OriginalFilename", L"TSSL16.EXE"},
      {L"FileDescription", L"TSSL32"},
      {L"OLESelfRegister", L""},
      {L"CompanyName", nullptr},
      {L"LegalCopyright", nullptr},
  };
  for (const auto& e : entries) {
    bool present = false;
    const std::wstring got = VersionString(block, e.key, &present);
    const bool ok = present && (e.value == nullptr ? !got.empty() : got == e.value);
    if (!ok) std::printf("version entry %ls: [%ls]\n", e.key, got.c_str());
    Check(ok, "version entry");
  }
}

// The bytes of one resource, or empty when there is none.
std::vector<BYTE> Resource(HMODULE mod, LPCWSTR type, LPCWSTR id) {
  // FindResourceW takes the name before the type, the reverse of this helper's own order.
  HRSRC found = FindResourceW(mod, id, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = LoadResource(mod, found);
  const DWORD size = SizeofResource(mod, found);
  const BYTE* data = static_cast<const BYTE*>(LockResource(loaded));
  if (data == nullptr) return {};
  // The locked data belongs to the module, so it is copied out; the vector stays valid after
  // FreeLibrary.
  return std::vector<BYTE>(data, data + size);
}

#pragma pack(push, 2)
// Packing to 2 gives the 14 bytes stored in the file, with `id` at offset 12. Default alignment
// would pad the struct to 16, and the size comparison in TestResources would fail.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

void TestResources(const wchar_t* exe) {
  // These flags map the file for its resources only; none of its code runs.
  HMODULE mod = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Check(mod != nullptr, "the executable loads as a data file");
  if (mod == nullptr) return;

  // Icon group 1: one icon, 32 by 32 pixels, 16 colours.
  const std::vector<BYTE> group = Resource(mod, RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  // A 6-byte header and one 14-byte entry make 20 bytes; a second icon would make 34.
  Check(group.size() == 6 + sizeof(GroupIconEntry), "icon group 1 holds one icon");
  if (group.size() == 6 + sizeof(GroupIconEntry)) {
    WORD head[3];
    std::memcpy(head, group.data(), 6);
    GroupIconEntry e;
    std::memcpy(&e, group.data() + 6, sizeof e);
    // The three words are a reserved 0, the type 1 for icons, and the number of entries.
    Check(head[0] == 0 && head[1] == 1 && head[2] == 1, "icon group header");
    Check(e.width == 32 && e.height == 32 && e.colors == 16 && e.bitCount == 4,
          "the icon is 32 by 32 with 16 colours");
    // The group only describes the icon; the entry's id leads to the RT_ICON resource with the
    // pixels.
    const std::vector<BYTE> icon = Resource(mod, RT_ICON, MAKEINTRESOURCEW(e.id));
    // Zeroed first, so a missing or short icon fails the check below instead of being read past
    // its end.
    BITMAPINFOHEADER bih{};
    if (icon.size() >= sizeof bih) std::memcpy(&bih, icon.data(), sizeof bih);
    // An icon's header counts the colour image and the mask stacked on each other, so 32 rows give
    // a height of 64.
    Check(bih.biWidth == 32 && bih.biHeight == 64 && bih.biBitCount == 4,
          "the icon's image is 32 by 32 at 4 bits a pixel");
  }

  // The interface identifier: a 32-bit 16, the 16 bytes, 12 zero bytes.
  const std::vector<BYTE> iid = Resource(mod, L"_IID_TESSEL", MAKEINTRESOURCEW(1));
  Check(iid.size() == 32, "_IID_TESSEL 1 holds 32 bytes");
  if (iid.size() == 32) {
    DWORD length = 0;
    std::memcpy(&length, iid.data(), 4);
    Check(length == 16, "_IID_TESSEL starts with the length 16");
    // Compares the GUID as it lies in memory, not in its printed digit order.
    Check(std::memcmp(iid.data() + 4, &tessel::com::InterfaceId(), 16) == 0,
          "_IID_TESSEL holds the interface identifier");
    bool zeros = true;
    // Index 20 is where the tail starts: 4 bytes of length plus 16 of identifier.
    for (size_t i = 20; i < 32; ++i) zeros = zeros && iid[i] == 0;
    Check(zeros, "_IID_TESSEL ends with 12 zero bytes");
  }

  // Only presence is tested here; TestTypeLibrary checks the contents.
  Check(!Resource(mod, L"TYPELIB", MAKEINTRESOURCEW(1)).empty(), "TYPELIB 1 present");
  FreeLibrary(mod);
}

// Goes from the library to its class and from there to the class's interface, comparing the
// identifiers with those in com_ids.hpp. Attribute structures go back to the object that gave them
// out, through its own release method.
void TestTypeLibrary(const wchar_t* exe) {
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the library without registering it, so the test leaves the registry alone.
  Check(SUCCEEDED(LoadTypeLibEx(exe, REGKIND_NONE, &lib)), "the type library loads from the executable");
  if (lib == nullptr) return;
  TLIBATTR* attr = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&attr))) {
    Check(IsEqualGUID(attr->guid, tessel::com::LibraryId()), "library id");
    Check(attr->lcid == 0x0409, "library locale 0x0409");
    Check(attr->wMajorVerNum == 1 && attr->wMinorVerNum == 0, "library version 1.0");
    // The has-disk-image flag is the loader's, not one the library declares.
    Check((attr->wLibFlags & ~LIBFLAG_FHASDISKIMAGE) == 0, "no library flags");
    lib->ReleaseTLibAttr(attr);
  }
  BSTR name = nullptr, doc = nullptr, helpFile = nullptr;
  // Starts at 1 so that the 0 expected below must have come from the call.
  DWORD context = 1;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  lib->GetDocumentation(-1, &name, &doc, &context, &helpFile);
  Check(name && std::wstring(name) == L"TesselServer16", "library name");
  Check(doc && std::wstring(doc) == L"Tessel Ole Server 16 Bit", "library help string");
  // Only the ending is compared, so a directory in front of the file name is accepted.
  Check(helpFile && std::wstring(helpFile).ends_with(L"TESSEL.HLP"), "library help file");
  Check(context == 0, "library help context 0");
  SysFreeString(name);
  SysFreeString(doc);
  SysFreeString(helpFile);

  Check(lib->GetTypeInfoCount() == 2, "two types: the interface and the class");
  ITypeInfo* cls = nullptr;
  Check(SUCCEEDED(lib->GetTypeInfoOfGuid(tessel::com::ClassId(), &cls)), "the class is described");
  if (cls != nullptr) {
    TYPEATTR* ta = nullptr;
    if (SUCCEEDED(cls->GetTypeAttr(&ta))) {
      Check(ta->typekind == TKIND_COCLASS && (ta->wTypeFlags & TYPEFLAG_FCANCREATE) &&
                ta->cImplTypes == 1,
            "a creatable class with one interface");
      cls->ReleaseTypeAttr(ta);
    }
    HREFTYPE ref = 0;
    ITypeInfo* iface = nullptr;
    INT implFlags = 0;
    // Implemented type 0 is reached in two steps: the index gives a reference handle, and the
    // handle gives the type information. The flags belong to the class's link to the interface, so
    // they are read from `cls`.
    if (SUCCEEDED(cls->GetRefTypeOfImplType(0, &ref)) && SUCCEEDED(cls->GetRefTypeInfo(ref, &iface)) &&
        SUCCEEDED(cls->GetImplTypeFlags(0, &implFlags))) {
      TYPEATTR* ia = nullptr;
      if (SUCCEEDED(iface->GetTypeAttr(&ia))) {
        Check(IsEqualIID(ia->guid, tessel::com::InterfaceId()) && (implFlags & IMPLTYPEFLAG_FDEFAULT),
              "the class's default interface is _tessel");
        iface->ReleaseTypeAttr(ia);
      }
      iface->Release();
    } else {
      Check(false, "the class's interface");
    }
    cls->Release();
  }
  lib->Release();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: resources_test <path of TSSL16.EXE>\n");
    // Wrong usage exits with 2, which keeps it apart from the 1 for failed checks.
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Each test opens the file by itself and releases it again, so none depends on the one before.
  TestVersionBlock(argv[1]);
  TestResources(argv[1]);
  TestTypeLibrary(argv[1]);
  CoUninitialize();
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
