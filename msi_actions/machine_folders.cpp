// ProtectMachineFolders: the deferred action, run as SYSTEM (not
// impersonated), that prepares what an install writes besides its files.
// Windows Installer's own <Permission> tables cannot express a protected
// list, and a reparse point planted in a folder it writes through would
// redirect its writes: both are done here, before any file is installed.
//
// The per-machine folders follow the NSIS installer's rules (setup_guard).
//
// CustomActionData: "<CommonAppDataFolder>|<INSTALLFOLDER>".
#include <windows.h>

#include <msiquery.h>

#include <string>

#include "host/common/unique_handle.h"
#include "msi_actions/msi_session.h"
#include "setup_guard/checked_entry.h"
#include "setup_guard/per_machine_folder.h"
#include "setup_guard/protected_list.h"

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

// Returns the owner and list of `folder` as Windows reads them back.
std::wstring ListReadBack(const std::wstring& folder) {
  setup_guard::EntryRequest request;
  request.path = folder;
  request.expectedFinalPath = setup_guard::ExpectedFinalPath(folder);
  const setup_guard::CheckedEntry opened = setup_guard::OpenChecked(request);
  const std::wstring list = opened.handle ? setup_guard::ReadOwnerAndList(opened.handle.Get()) : std::wstring();
  return list.empty() ? L"(unreadable)" : list;
}

// Makes `folder` a protected folder, logging what was found and done. The
// package's tables write to the folder by its name: the fresh folder beside
// it, which the rules fall back to while the name stays taken, would not be
// the one they use, so that fails the install.
bool ProtectFolder(const std::wstring& folder, const MsiSession& session) {
  std::wstring usable;
  std::wstring report;
  const bool secured = setup_guard::EnsureProtectedFolder(folder, usable, report);
  if (!report.empty()) session.Log(report);
  if (!secured) {
    session.Log(folder + L" cannot be made safe to write to. Nothing was installed.");
    return false;
  }
  if (!setup_guard::SamePath(usable, folder)) {
    session.Log(folder + L" stays taken; the install cannot use it. Nothing was installed.");
    return false;
  }
  session.Log(folder + L": access list " + setup_guard::kProtectedFolderSddl + L" applied, reads back as " +
              ListReadBack(folder) + L".");
  return true;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall ProtectMachineFolders(MSIHANDLE install) {
  const MsiSession session(install);
  const auto fields = session.CustomActionFields();
  if (fields.size() != 2) {
    session.Log(L"ProtectMachineFolders was given no folders.");
    return ERROR_INSTALL_FAILURE;
  }
  const std::wstring programData = WithoutFinalBackslash(fields[0]);
  const std::wstring installFolder = WithoutFinalBackslash(fields[1]);

  const std::wstring reparsePoint = FirstReparsePoint(installFolder);
  if (!reparsePoint.empty()) {
    session.Log(L"Refused: " + reparsePoint + L" is a reparse point (a junction or a link), " +
                L"through which the install would write elsewhere. Nothing was changed.");
    return ERROR_INSTALL_FAILURE;
  }

  // The folder first: once it has the protected list, nobody else can
  // replace it while its logs folder is checked and made beneath it.
  const std::wstring ours = programData + L"\\Tavolinix";
  const bool protectedFolders = ProtectFolder(ours, session) && ProtectFolder(ours + L"\\logs", session);
  return protectedFolders ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

}  // namespace tavolinix::msi
