// Opening a folder or file that an elevated run is about to write, without
// following a link a user made: the handle itself is checked, not the path.
//
// NOTE: FILE_FLAG_OPEN_REPARSE_POINT opens a junction or symbolic link
// itself instead of its target, so the handle shows the reparse point. An
// object-manager link (a mount point through "\RPC Control") is no reparse
// point on the file system: it is caught by the final path of the handle,
// which must be the path the caller expects. A hard link is caught by its
// link count: its other name may be any file of the volume.
#ifndef TAVOLINIX_SETUP_GUARD_CHECKED_ENTRY_H_
#define TAVOLINIX_SETUP_GUARD_CHECKED_ENTRY_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {

enum class EntryKind { kFolder, kFile };

// What a check found wrong; kNone when the entry may be written.
enum class EntryFault {
  kNone,
  kCannotOpen,
  kReparsePoint,
  kWrongKind,
  kHardLinks,
  kLeadsElsewhere,
  kForeignOwner,
};

// Returns the fault as the install log names it.
const wchar_t* DescribeFault(EntryFault fault);

struct CheckedEntry {
  UniqueKernelHandle handle;  // open only when `fault` is kNone
  EntryFault fault = EntryFault::kCannotOpen;
  DWORD error = 0;            // the Windows error behind kCannotOpen
};

struct EntryRequest {
  std::wstring path;               // full path, as the caller built it
  std::wstring expectedFinalPath;  // what GetFinalPathNameByHandleW must give
  EntryKind kind = EntryKind::kFolder;
  DWORD access = 0;                // besides READ_CONTROL and FILE_READ_ATTRIBUTES
  DWORD disposition = OPEN_EXISTING;
  bool checkOwner = true;
};

// Opens and checks one entry as `request` says.
CheckedEntry OpenChecked(const EntryRequest& request);

// Returns the final path of `handle` in "C:\..." form, or an empty string.
std::wstring FinalPathOf(HANDLE handle);

// Returns the final path of an existing folder, opened as it is (links
// followed: for a parent the caller already trusts), or an empty string.
std::wstring FinalPathOfFolder(const std::wstring& path);

// Returns what the full path `path` must resolve to: its parent's final
// path (links followed: a parent the caller trusts) and its own name. Empty
// when the parent cannot be opened.
std::wstring ExpectedFinalPath(const std::wstring& path);

// Returns true when two paths name the same place, ignoring case as NTFS does.
bool SamePath(const std::wstring& left, const std::wstring& right);

// Renames `path` (the link itself, if it is one) to a name beside it that no
// other run reuses. Returns the new path, or an empty string on failure.
std::wstring SetAside(const std::wstring& path);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_CHECKED_ENTRY_H_
