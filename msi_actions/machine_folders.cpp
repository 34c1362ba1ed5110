// ProtectMachineFolders: the deferred action, run as SYSTEM (not
// impersonated), that prepares what an install writes besides its files.
// Windows Installer's own <Permission> tables cannot express a protected
// list, and a reparse point planted in a folder it writes through would
// redirect its writes: both are done here, before any file is installed.
//
// CustomActionData: "<CommonAppDataFolder>|<INSTALLFOLDER>|<UserSID>".
#include <windows.h>

#include <msiquery.h>

#include <string>

#include "host/common/unique_handle.h"
#include "msi_actions/msi_session.h"
#include "msi_actions/protected_folder.h"

namespace tavolinix::msi {
namespace {

std::wstring WithoutFinalBackslash(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

// Returns the first reparse point at or beneath `folder` (which may not
// exist yet), or an empty string. Reparse points are not entered.
std::wstring FirstReparsePoint(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return folder;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
  WIN32_FIND_DATAW entry{};
  UniqueFindHandle find(NullIfInvalid(FindFirstFileW((folder + L"\\*").c_str(), &entry)));
  if (!find) return {};
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + L"\\" + name;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return path;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      std::wstring found = FirstReparsePoint(path);
      if (!found.empty()) return found;
    }
  } while (FindNextFileW(find.Get(), &entry));
  return {};
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall ProtectMachineFolders(MSIHANDLE install) {
  const MsiSession session(install);
  const auto fields = session.CustomActionFields();
  if (fields.size() != 3) {
    session.Log(L"ProtectMachineFolders was given no folders.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring programData = WithoutFinalBackslash(fields[0]);
  const std::wstring installFolder = WithoutFinalBackslash(fields[1]);
  const std::wstring& installingUserSid = fields[2];

  const std::wstring reparsePoint = FirstReparsePoint(installFolder);
  if (!reparsePoint.empty()) {
    session.Log(L"Refused: " + reparsePoint + L" is a reparse point (a junction or a link), " +
                L"through which the install would write elsewhere. Nothing was changed.");
    return ERROR_INSTALL_FAILURE;
  }

  const std::wstring ours = programData + L"\\Tavolinix";
  // Held open until the end: nobody can replace it while its logs folder is
  // checked and made beneath it.
  const UniqueKernelHandle oursHeld = ProtectFolder(ours, installingUserSid, session);
  if (!oursHeld) return ERROR_INSTALL_FAILURE;
  const UniqueKernelHandle logs = ProtectFolder(ours + L"\\logs", installingUserSid, session);
  return logs ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace tavolinix::msi
