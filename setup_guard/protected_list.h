// The protected access list of every folder and file an elevated run of the
// installer writes: the list Program Files has, with nothing inherited.
//
//   owner   Administrators
//   list    protected (no entries inherited from the parent)
//           SYSTEM          full control
//           Administrators  full control
//           Users           read and execute
//
// A standard user can then neither replace a file nor turn a folder into a
// junction, and a file owned by Administrators cannot be given a new list by
// the user who planted it.
#ifndef TAVOLINIX_SETUP_GUARD_PROTECTED_LIST_H_
#define TAVOLINIX_SETUP_GUARD_PROTECTED_LIST_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {

// The list as SDDL, for folders (inherited by what is created beneath).
inline constexpr wchar_t kProtectedFolderSddl[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The same for files, which inherit nothing onward.
inline constexpr wchar_t kProtectedFileSddl[] =
    L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

using UniqueSecurityDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &LocalFree>;

// Returns the descriptor of `sddl`, or none when it cannot be built.
UniqueSecurityDescriptor SecurityDescriptorOf(const wchar_t* sddl);

// Puts the owner and the protected list on the object of `handle` (opened
// with WRITE_DAC and WRITE_OWNER). Returns the Windows error, 0 on success.
DWORD ApplyProtectedList(HANDLE handle, bool isFolder);

// Returns the owner and list on the object of `handle` as SDDL, or an empty
// string when they cannot be read (needs READ_CONTROL).
std::wstring ReadOwnerAndList(HANDLE handle);

// Returns true when the object of `handle` has exactly the protected list
// for a folder, as Windows reports it back.
bool HasProtectedFolderList(HANDLE handle);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_PROTECTED_LIST_H_
