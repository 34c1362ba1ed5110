// The named mutexes that every Tavolinix process of a user shares (the
// single-instance lock, the log's rotation lock), made so that an elevated
// and a non-elevated process of the same user can both use them.
#ifndef TAVOLINIX_HOST_COMMON_USER_MUTEX_H_
#define TAVOLINIX_HOST_COMMON_USER_MUTEX_H_

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"

namespace tavolinix {

// The only rights a process needs on such a mutex: wait for it, release it.
inline constexpr DWORD kUserMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

namespace user_mutex_detail {

// Returns the calling process's user SID in SDDL's string form ("S-1-5-21-..."),
// empty when it cannot be read.
inline std::wstring UserSidText() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
  const UniqueKernelHandle tokenOwner(token);
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // fails, telling the size
  if (size == 0) return std::wstring();
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return std::wstring();
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return std::wstring();
  }
  const UniqueLocalMemory textOwner(text);
  return text;
}

}  // namespace user_mutex_detail

// Creates the named mutex, not owned, with a DACL that also grants the user's
// own SID kUserMutexAccess, or opens the existing one asking for only those
// rights. Null when it cannot (another object holds the name, or a mutex of
// an older build denies this process).
// NOTE: an elevated process's default DACL grants Administrators and SYSTEM
// but not the user's SID, so without this a non-elevated launch of the same
// user gets "access denied" on a mutex an elevated instance created.
inline UniqueKernelHandle OpenOrCreateUserMutex(const wchar_t* name) {
  // SYSTEM and Administrators keep what an elevated token's default DACL
  // gives them; the user's SID gets SYNCHRONIZE | MUTEX_MODIFY_STATE.
  static_assert(kUserMutexAccess == 0x00100001, "the ACE's rights below");
  const std::wstring sid = user_mutex_detail::UserSidText();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!sid.empty()) {
    const std::wstring sddl = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100001;;;" + sid + L")";
    // On failure the mutex gets the default DACL, as before.
    (void)ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr);
  }
  const UniqueLocalMemory descriptorOwner(descriptor);
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
  // An existing mutex is opened with the rights asked here, whatever its DACL
  // grants beyond them; the attributes then count for nothing.
  return UniqueKernelHandle(CreateMutexExW(descriptor != nullptr ? &attributes : nullptr, name, 0, kUserMutexAccess));
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_USER_MUTEX_H_
