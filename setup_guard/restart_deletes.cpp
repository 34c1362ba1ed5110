#include "setup_guard/restart_deletes.h"

#include <windows.h>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {
namespace {

// Returns a name in `trashFolder` that no other run uses: this process's id,
// the tick count and a counter of this process.
std::wstring UniqueTrashName(const std::wstring& trashFolder) {
  static unsigned counter = 0;
  return trashFolder + L"\\.setup-trash-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++counter);
}

}  // namespace

DeleteOutcome DeleteNowOrAtRestart(const std::wstring& path, const std::wstring& trashFolder,
                                   std::wstring& renamedTo) {
  if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) {
    return DeleteOutcome::kDeleted;
  }
  const std::wstring trash = UniqueTrashName(trashFolder);
  // No MOVEFILE_COPY_ALLOWED: a copy would leave the original behind.
  if (!MoveFileExW(path.c_str(), trash.c_str(), 0)) return DeleteOutcome::kLeft;
  renamedTo = trash;
  if (!MoveFileExW(trash.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
    return DeleteOutcome::kLeft;
  }
  return DeleteOutcome::kDeletedAtRestart;
}

int RemoveTreeNowOrAtRestart(const std::wstring& folder, const std::wstring& trashFolder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  int leftForRestart = 0;
  bool leftInPlace = false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(
        NullIfInvalid(FindFirstFileW((folder + L"\\*").c_str(), &found)));
    if (search) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                              (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (isFolder) {
          const int beneath = RemoveTreeNowOrAtRestart(path, trashFolder);
          if (beneath < 0) leftInPlace = true;
          leftForRestart += beneath > 0 ? beneath : 0;
          continue;
        }
        std::wstring renamedTo;
        switch (DeleteNowOrAtRestart(path, trashFolder, renamedTo)) {
          case DeleteOutcome::kDeleted:
            break;
          case DeleteOutcome::kDeletedAtRestart:
            ++leftForRestart;
            break;
          case DeleteOutcome::kLeft:
            leftInPlace = true;
            break;
        }
      } while (FindNextFileW(search.Get(), &found));
    }
  }
  // RemoveDirectoryW removes a junction itself, never its target's content.
  if (!RemoveDirectoryW(folder.c_str())) {
    // Deleted at the restart only if empty by then: harmless to later runs.
    (void)MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  return leftInPlace ? -1 : leftForRestart;
}

}  // namespace tavolinix::setup_guard
