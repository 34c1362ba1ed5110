// Where the host keeps what support collects from a till: its log and its
// crash dumps, under the user's local application data.
#ifndef TAVOLINIX_HOST_COMMON_DIAGNOSTICS_FOLDERS_H_
#define TAVOLINIX_HOST_COMMON_DIAGNOSTICS_FOLDERS_H_

#include <string>

namespace tavolinix {

// Returns %LOCALAPPDATA%\Tavolinix\<name>, creating the folders that are
// missing; empty when there is no local application data folder or a folder
// cannot be created. Never touches anything else of the user's profile.
std::wstring DiagnosticsFolder(const wchar_t* name);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_DIAGNOSTICS_FOLDERS_H_
