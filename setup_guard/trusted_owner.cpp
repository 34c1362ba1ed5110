/*
 * Reads the owner of an open object as SID text and decides whether that owner is trusted. A
 * failure at any step becomes an empty string, which IsTrustedOwner refuses, so an unreadable
 * owner counts as untrusted.
 */
#include "setup_guard/trusted_owner.h"

#include <aclapi.h>
#include <sddl.h>

#include <array>
#include <vector>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {
namespace {

// Kept as SID text because account names differ between Windows languages while these SIDs do not.
constexpr std::array<const wchar_t*, 3> kTrustedOwners = {
    L"S-1-5-18",      // SYSTEM
    L"S-1-5-32-544",  // Administrators
    // NT SERVICE\TrustedInstaller, which owns what Windows itself installs.
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};

std::wstring TextOfSid(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return {};
  const UniqueLocalMemory owned(text);
  return text;
}

// Returns the SID of this process's user, or an empty string.
std::wstring ProcessUser() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return {};
  const UniqueKernelHandle token(raw);
  DWORD bytes = 0;
  (void)GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &bytes);  // sizes the buffer
  std::vector<unsigned char> buffer(bytes);
  // Zero bytes means even the size query gave nothing, so there is no token data to read.
  if (bytes == 0 || !GetTokenInformation(token.Get(), TokenUser, buffer.data(), bytes, &bytes)) {
    return {};
  }
  // The SID lies inside `buffer`, so it is turned into text before the buffer is freed.
  return TextOfSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

}  // namespace

std::wstring OwnerOf(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  // `owner` points into this descriptor, which must stay allocated until the text is made.
  const UniqueLocalMemory owned(descriptor);
  return owner ? TextOfSid(owner) : std::wstring();
}

bool IsTrustedOwner(const std::wstring& ownerSid) {
  // Without this test an unreadable owner would equal the empty string of a failed ProcessUser.
  if (ownerSid.empty()) return false;
  for (const wchar_t* trusted : kTrustedOwners) {
    if (ownerSid == trusted) return true;
  }
  return ownerSid == ProcessUser();
}

}  // namespace tavolinix::setup_guard
