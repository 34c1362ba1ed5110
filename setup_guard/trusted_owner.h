// Whether the owner of a folder or file is one an elevated run may trust:
// SYSTEM, Administrators, TrustedInstaller or the account that runs it. The
// owner of an object may always rewrite its access list, so anything owned
// by another (standard) user is that user's, whatever its list says now.
#ifndef TAVOLINIX_SETUP_GUARD_TRUSTED_OWNER_H_
#define TAVOLINIX_SETUP_GUARD_TRUSTED_OWNER_H_

#include <windows.h>

#include <string>

namespace tavolinix::setup_guard {

// Returns the SID of the owner of the object of `handle` (opened with
// READ_CONTROL) as text ("S-1-5-32-544"), or an empty string when it cannot
// be read.
std::wstring OwnerOf(HANDLE handle);

// Returns true when `ownerSid` (as OwnerOf gives it) is SYSTEM,
// Administrators, TrustedInstaller or the user of this process's token.
bool IsTrustedOwner(const std::wstring& ownerSid);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_TRUSTED_OWNER_H_
