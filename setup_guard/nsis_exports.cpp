// setup_guard.dll: the checks of setup_guard for the NSIS installer, which
// calls them through its System plug-in. Plain C functions of wide strings
// and ints; a text result goes into the caller's buffer of `chars`
// characters, cut short and always terminated.
#include <windows.h>

#include <string>

#include "setup_guard/durable_files.h"
#include "setup_guard/install_folder.h"
#include "setup_guard/per_machine_folder.h"
#include "setup_guard/quarantine.h"
#include "setup_guard/relative_name.h"
#include "setup_guard/restart_deletes.h"

namespace {

using namespace tavolinix::setup_guard;

// Copies `text` without its leading spaces (the reports are sentences each
// appended after a space) into `buffer`, cut short to fit.
void CopyOut(std::wstring text, wchar_t* buffer, int chars) {
  if (buffer == nullptr || chars <= 0) return;
  const size_t first = text.find_first_not_of(L' ');
  text.erase(0, first == std::wstring::npos ? text.size() : first);
  const size_t count = text.size() < static_cast<size_t>(chars) ? text.size()
                                                                 : static_cast<size_t>(chars) - 1;
  text.copy(buffer, count);
  buffer[count] = L'\0';
}

}  // namespace

extern "C" {

// 1 when `folder`, or a fresh folder beside it (in `usable`), is a
// protected folder; what was set aside in `report`. Both buffers hold
// `chars` characters.
int WINAPI SecureDataFolder(const wchar_t* folder, wchar_t* usable, wchar_t* report, int chars) {
  std::wstring usableFolder;
  std::wstring text;
  const bool secured = EnsureProtectedFolder(folder, usableFolder, text);
  CopyOut(usableFolder, usable, chars);
  CopyOut(text, report, chars);
  return secured ? 1 : 0;
}

// 1 when `line` was appended to `folder`\`name`; what was set aside in `report`.
int WINAPI AppendLogLine(const wchar_t* folder, const wchar_t* name,
                                               const wchar_t* line, wchar_t* report, int chars) {
  std::wstring text;
  const bool written = AppendToProtectedFile(folder, name, line, text);
  CopyOut(text, report, chars);
  return written ? 1 : 0;
}

// 0 protected, 1 owned by another account, 2 a link found, 3 failed, 4 not
// an install of ours (files but no `listName`); the steps and the list
// applied (SDDL) in `report`.
int WINAPI ProtectInstallFolder(const wchar_t* folder, const wchar_t* listName,
                                const wchar_t* ownerForTest, wchar_t* report, int chars) {
  const InstallFolderResult result = ProtectInstallFolder(folder, listName, ownerForTest);
  CopyOut(result.report, report, chars);
  return static_cast<int>(result.outcome);
}

// The number of files of `folder` that `listName` does not name (nor
// `uninstallerName`, nor anything in `runFolder`) moved into
// `runFolder`\quarantine, -1 on a failure; what moved in `report`.
int WINAPI QuarantineUnlistedFiles(const wchar_t* folder, const wchar_t* listName,
                                   const wchar_t* uninstallerName, const wchar_t* runFolder,
                                   wchar_t* report, int chars) {
  QuarantineRequest request;
  request.folder = folder;
  request.listName = listName;
  request.kept = {uninstallerName, runFolder};
  request.quarantine = std::wstring(folder) + L"\\" + runFolder + L"\\quarantine";
  std::wstring text;
  const int moved = QuarantineUnlisted(request, text);
  CopyOut(text, report, chars);
  return moved;
}

// 1 when the protected list reads back from `folder`.
int WINAPI HasProtectedList(const wchar_t* folder) {
  return InstallFolderHasProtectedList(folder) ? 1 : 0;
}

// 1 when `name` is a plain relative name (see relative_name.h).
int WINAPI IsPlainRelative(const wchar_t* name) {
  return IsPlainRelativeName(name) ? 1 : 0;
}

int WINAPI FlushOneFile(const wchar_t* path) {
  return FlushFile(path) ? 1 : 0;
}

// The number of files flushed, -1 when one could not be.
int WINAPI FlushFolderFiles(const wchar_t* folder) {
  return FlushFilesBeneath(folder);
}

// 0 deleted, 1 renamed into `trashFolder` (the name in `renamedTo`) and
// registered for the restart, 2 left where it is.
int WINAPI DeleteOrTrash(const wchar_t* path, const wchar_t* trashFolder, wchar_t* renamedTo,
                         int chars) {
  std::wstring renamed;
  const DeleteOutcome outcome = DeleteNowOrAtRestart(path, trashFolder, renamed);
  CopyOut(renamed, renamedTo, chars);
  return static_cast<int>(outcome);
}

// The number of files of `folder` left for the restart, -1 when one is left
// where it is.
int WINAPI RemoveTreeOrTrash(const wchar_t* folder, const wchar_t* trashFolder) {
  return RemoveTreeNowOrAtRestart(folder, trashFolder);
}

}  // extern "C"
