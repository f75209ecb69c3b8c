#include "host/win32_read_gate.hpp"

#include <aclapi.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/runtime_error.hpp"
#include "host/lock_bytes.hpp"
#include "host/win32_lock.hpp"

namespace tessel::host {
namespace {

using lock_bytes::kGateIdBase;
using lock_bytes::kGateIdSpan;
using lock_bytes::kLockBase;
using lock_bytes::kOffGateWriterByte;

constexpr DWORD kGateBytes = 4096;

// The rights that change what a file or a gate holds, or who may.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | GENERIC_WRITE | GENERIC_ALL | WRITE_DAC |
                               WRITE_OWNER;

// The current user, as the process's token names it; null when the system
// cannot say.
PSID CurrentUser() {
  static const std::vector<BYTE> user = [] {
    std::vector<BYTE> buffer;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return buffer;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) buffer.clear();
    CloseHandle(token);
    return buffer;
  }();
  return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
}

// Whether `acl` allows anyone but `me`, the system account and the
// administrators any of `rights`. An access list with entries of a kind
// not read here counts as allowing them.
bool OthersMay(const ACL* acl, PSID me, DWORD rights) {
  if (acl == nullptr) return true;  // no list: everyone may do anything
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(acl), i, &entry)) return true;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if (header->AceFlags & INHERIT_ONLY_ACE) continue;  // for the folder's children only
    switch (header->AceType) {
      case ACCESS_DENIED_ACE_TYPE:
      case ACCESS_DENIED_OBJECT_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_ACE_TYPE:
      case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        continue;
      case ACCESS_ALLOWED_ACE_TYPE:
        break;
      default:
        return true;
    }
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    if ((allowed->Mask & rights) == 0) continue;
    const PSID who = const_cast<DWORD*>(&allowed->SidStart);
    if (EqualSid(who, me) || IsWellKnownSid(who, WinLocalSystemSid) ||
        IsWellKnownSid(who, WinBuiltinAdministratorsSid))
      continue;
    return true;
  }
  return false;
}

// Nobody but the current user (and the system and the administrators) can
// write the file.
bool CurrentUserAloneWrites(HANDLE file, PSID me) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
      ERROR_SUCCESS)
    return false;
  const bool alone = !OthersMay(dacl, me, kWriteRights);
  LocalFree(sd);
  return alone;
}

// A file on another machine: its other openers reach other gates (or none).
bool Remote(HANDLE file) {
  FILE_REMOTE_PROTOCOL_INFO info{};
  return GetFileInformationByHandleEx(file, FileRemoteProtocolInfo, &info, sizeof info) != 0;
}

// A gate already made is ours only when we own it and nobody else may
// change it.
bool OwnGate(HANDLE mapping, PSID me) {
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetSecurityInfo(mapping, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                      nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
    return false;
  const bool own = owner != nullptr && EqualSid(owner, me) && !OthersMay(dacl, me, kWriteRights | FILE_MAP_WRITE);
  LocalFree(sd);
  return own;
}

// Opens the gate named `name`, making it when there is none, owned by the
// current user and open to it alone; null when it cannot be reached or is
// not the user's own.
HANDLE OpenGate(const std::wstring& name, PSID me) {
  SECURITY_DESCRIPTOR sd;
  alignas(DWORD) BYTE aclBytes[128];
  auto* acl = reinterpret_cast<ACL*>(aclBytes);
  if (!InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
      !InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) ||
      !AddAccessAllowedAce(acl, ACL_REVISION, FILE_MAP_ALL_ACCESS, me) ||
      !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) || !SetSecurityDescriptorOwner(&sd, me, FALSE))
    return nullptr;
  SECURITY_ATTRIBUTES sa{sizeof sa, &sd, FALSE};
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, kGateBytes, name.c_str());
  if (mapping == nullptr) return nullptr;
  if (GetLastError() == ERROR_ALREADY_EXISTS && !OwnGate(mapping, me)) {
    CloseHandle(mapping);
    return nullptr;
  }
  return mapping;
}

uint64_t Random() {
  uint64_t mine = 0;
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&mine), sizeof mine,
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    mine = (static_cast<uint64_t>(GetCurrentProcessId()) << 20) ^ GetTickCount64();
  return mine;
}

// A writer outside every gate: refused while a gate's user is open.
void JoinOffGate(HANDLE file) {
  if (!win32::Lock(file, false, kOffGateWriterByte, 1, true)) RaiseRuntimeError(RuntimeErrc::kDeviceIoError);
  if (win32::OthersHold(file, kGateIdBase, kGateIdSpan)) {
    win32::Unlock(file, kOffGateWriterByte, 1);
    RaiseRuntimeError(RuntimeErrc::kPermissionDenied);
  }
}

}  // namespace

std::wstring Win32ReadGate::NameOf(HANDLE file) {
  wchar_t name[96];
  // The 128-bit index, which every file system gives (ReFS's do not fit
  // the 64-bit one); systems before Windows 8 give only the 64-bit one.
  struct {
    ULONGLONG volume;
    BYTE index[16];
  } id{};
  constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
  if (GetFileInformationByHandleEx(file, kFileIdInfo, &id, sizeof id)) {
    uint64_t high = 0, low = 0;
    std::memcpy(&low, id.index, 8);
    std::memcpy(&high, id.index + 8, 8);
    std::swprintf(name, sizeof name / sizeof *name, L"Local\\tessel-gate-v%d-%llx-%llx%016llx", kLayout,
                  static_cast<unsigned long long>(id.volume), static_cast<unsigned long long>(high),
                  static_cast<unsigned long long>(low));
    return name;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return {};
  std::swprintf(name, sizeof name / sizeof *name, L"Local\\tessel-gate-v%d-%lx-%lx%08lx", kLayout,
                static_cast<unsigned long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long>(info.nFileIndexHigh), static_cast<unsigned long>(info.nFileIndexLow));
  return name;
}

std::unique_ptr<Win32ReadGate> Win32ReadGate::Join(HANDLE file, bool writable, bool& offGate) {
  offGate = false;
  std::unique_ptr<Win32ReadGate> gate;
  const PSID me = CurrentUser();
  const std::wstring name = me && CurrentUserAloneWrites(file, me) && !Remote(file) ? NameOf(file) : L"";
  HANDLE mapping = name.empty() ? nullptr : OpenGate(name, me);
  void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kGateBytes) : nullptr;
  if (view) {
    gate.reset(new Win32ReadGate(static_cast<Counters*>(view), mapping));
    const int64_t idByte = kGateIdBase + static_cast<int64_t>(gate->Identity(Random(), kGateIdSpan));
    if (win32::Lock(file, false, idByte, 1, true)) {
      gate->idByte_ = idByte;
      if (win32::OthersHold(file, kGateIdBase, static_cast<uint64_t>(idByte - kGateIdBase)) ||
          win32::OthersHold(file, idByte + 1, static_cast<uint64_t>(kGateIdBase + kGateIdSpan - idByte - 1))) {
        gate->Leave(file);
        gate.reset();
      }
    } else {
      gate.reset();
    }
  } else if (mapping) {
    CloseHandle(mapping);
  }
  if (!gate) {
    if (writable) {
      JoinOffGate(file);
      offGate = true;
    }
    return nullptr;
  }
  gate->lockFree_ = !win32::OthersHold(file, kOffGateWriterByte, 1);
  gate->Repair(file);
  return gate;
}

void Win32ReadGate::Repair(HANDLE file) {
  if (!Apart()) return;
  // With every data byte locked shared, no write is between its two counts:
  // any difference is a writer's that died there.
  if (!win32::Lock(file, false, 0, static_cast<uint64_t>(kLockBase), true)) return;
  SetEqual();
  win32::Unlock(file, 0, static_cast<uint64_t>(kLockBase));
}

void Win32ReadGate::Leave(HANDLE file) noexcept {
  if (idByte_ != 0) win32::Unlock(file, idByte_, 1);
  idByte_ = 0;
}

Win32ReadGate::~Win32ReadGate() {
  UnmapViewOfFile(counters_);
  CloseHandle(mapping_);
}

}  // namespace tessel::host
