// Per-machine folders that an elevated install writes outside its install
// folder (%ProgramData%\Tavolinix and its logs). Standard users may create
// folders in %ProgramData% and own what they create: a folder made there
// before the first install, or turned into a junction later, would send
// every write of a SYSTEM run wherever its owner likes. So each folder is
// checked before use, and what fails a check is renamed aside, never used.
#ifndef TAVOLINIX_MSI_ACTIONS_PROTECTED_FOLDER_H_
#define TAVOLINIX_MSI_ACTIONS_PROTECTED_FOLDER_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"
#include "msi_actions/msi_session.h"

namespace tavolinix::msi {

// SYSTEM and Administrators full control, Users read and run, passed on to
// what is made inside (OICI), and nothing inherited from above (P).
inline constexpr wchar_t kProtectedFolderSddl[] =
    L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";

// Makes `path` a protected folder: a real folder (no reparse point) owned by
// SYSTEM, Administrators, TrustedInstaller or `installingUserSid`, with the
// protected list above. One that fails a check is renamed aside and a fresh
// one made; the log says which check fired. Returns the folder, opened
// without delete sharing so that it cannot be moved or replaced while the
// caller works beneath it; null on failure, with the reason logged.
UniqueKernelHandle ProtectFolder(const std::wstring& path, const std::wstring& installingUserSid,
                                 const MsiSession& session);

}  // namespace tavolinix::msi

#endif  // TAVOLINIX_MSI_ACTIONS_PROTECTED_FOLDER_H_
