/*
 * Opens one folder or file without following a link at its own name, then judges the open handle:
 * no reparse point, the kind asked for, a single name for a file, the expected final path and, on
 * request, a trusted owner. ExpectedFinalPath supplies the path to compare with, and OpenChecked
 * hands the handle back only when no check failed. Later changes belong on that handle, since the
 * path may name something else a moment later.
 */
#include "setup_guard/checked_entry.h"

#include <string_view>

#include "setup_guard/trusted_owner.h"

namespace tavolinix::setup_guard {
namespace {

constexpr std::wstring_view kLongPathPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

bool IsFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

EntryFault FaultOfHandle(HANDLE handle, const EntryRequest& request) {
  BY_HANDLE_FILE_INFORMATION information{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandle(handle, &information) ||
      !GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
    return EntryFault::kCannotOpen;
  }
  // Links come before the kind: a junction carries the folder attribute as well and would
  // otherwise pass that test.
  if (IsReparsePoint(information.dwFileAttributes) || IsReparsePoint(tag.FileAttributes) ||
      tag.ReparseTag != 0) {
    return EntryFault::kReparsePoint;
  }
  if (IsFolder(information.dwFileAttributes) != (request.kind == EntryKind::kFolder)) {
    return EntryFault::kWrongKind;
  }
  if (request.kind == EntryKind::kFile && information.nNumberOfLinks != 1) {
    return EntryFault::kHardLinks;
  }
  // An empty string on either side fails here too, so a final path that cannot be read ends as
  // kLeadsElsewhere.
  if (!SamePath(FinalPathOf(handle), request.expectedFinalPath)) return EntryFault::kLeadsElsewhere;
  if (request.checkOwner && !IsTrustedOwner(OwnerOf(handle))) return EntryFault::kForeignOwner;
  return EntryFault::kNone;
}

}  // namespace

const wchar_t* DescribeFault(EntryFault fault) {
  switch (fault) {
    case EntryFault::kNone:
      return L"none";
    case EntryFault::kCannotOpen:
      return L"cannot be opened";
    case EntryFault::kReparsePoint:
      return L"a reparse point (a junction or a link)";
    case EntryFault::kWrongKind:
      return L"not the kind expected (a file for a folder or the reverse)";
    case EntryFault::kHardLinks:
      return L"a file with more than one name (a hard link)";
    case EntryFault::kLeadsElsewhere:
      return L"its final path leads elsewhere (a link)";
    case EntryFault::kForeignOwner:
      return L"owned by an account that is not SYSTEM, Administrators or the installing one";
  }
  return L"unknown";
}

CheckedEntry OpenChecked(const EntryRequest& request) {
  CheckedEntry entry;
  // NOTE: some links show only on the path (a Unix symbolic link under
  // Wine reads as a plain folder through its handle); checked both ways.
  const DWORD attributes = GetFileAttributesW(request.path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit too, so it is ruled out first. A
  // missing path goes on to CreateFileW, where the disposition decides.
  if (attributes != INVALID_FILE_ATTRIBUTES && IsReparsePoint(attributes)) {
    entry.fault = EntryFault::kReparsePoint;
    return entry;
  }
  // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS. A file found in place of a folder
  // therefore opens and ends as kWrongKind, while a folder in place of a file fails to open and
  // ends as kCannotOpen.
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT |
                      (request.kind == EntryKind::kFolder ? FILE_FLAG_BACKUP_SEMANTICS : 0);
  UniqueKernelHandle handle(NullIfInvalid(CreateFileW(
      request.path.c_str(), request.access | READ_CONTROL | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, request.disposition, flags,
      nullptr)));
  if (!handle) {
    entry.error = GetLastError();
    return entry;
  }
  entry.fault = FaultOfHandle(handle.Get(), request);
  if (entry.fault == EntryFault::kNone) entry.handle = std::move(handle);
  return entry;
}

std::wstring FinalPathOf(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(handle, path.data(),
                                                   static_cast<DWORD>(path.size()), 0);
    if (length == 0) return {};
    // On success the length leaves out the terminator; when the buffer is too small it counts it.
    // A path of 300 characters first gives 301, the new size, and then 300, which ends the loop.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length);
  }
  // Tested first because it begins with the shorter prefix as well: \\?\UNC\server\share must
  // become \\server\share, not UNC\server\share.
  if (path.compare(0, kLongUncPrefix.size(), kLongUncPrefix) == 0) {
    return L"\\\\" + path.substr(kLongUncPrefix.size());
  }
  if (path.compare(0, kLongPathPrefix.size(), kLongPathPrefix) == 0) {
    return path.substr(kLongPathPrefix.size());
  }
  return path;
}

std::wstring FinalPathOfFolder(const std::wstring& path) {
  const UniqueKernelHandle folder(NullIfInvalid(
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  return folder ? FinalPathOf(folder.Get()) : std::wstring();
}

// For "C:\Apps\Tavolinix" the last '\' is at 7, so the parent is "C:\Apps"; if that is a link to
// "D:\Programs", the result is "D:\Programs\Tavolinix". A path that ends in '\' has no own name
// and gives an empty string.
std::wstring ExpectedFinalPath(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos || slash + 1 == path.size()) return {};
  // "C:" alone names the current folder of drive C: a root keeps its '\'.
  const std::wstring parent = path.substr(0, slash == 2 ? 3 : slash);
  std::wstring parentFinal = FinalPathOfFolder(parent);
  if (parentFinal.empty()) return {};
  if (parentFinal.back() != L'\\') parentFinal += L'\\';
  return parentFinal + path.substr(slash + 1);
}

bool SamePath(const std::wstring& left, const std::wstring& right) {
  // Two empty strings are not the same place: a failed lookup must not match another failed
  // lookup.
  return !left.empty() &&
         CompareStringOrdinal(left.c_str(), static_cast<int>(left.size()), right.c_str(),
                              static_cast<int>(right.size()), TRUE) == CSTR_EQUAL;
}

// Without MOVEFILE_REPLACE_EXISTING the rename also fails, rather than overwrite, if the new name
// is taken.
std::wstring SetAside(const std::wstring& path) {
  const std::wstring aside = path + L".set-aside-" + std::to_wstring(GetCurrentProcessId()) +
                             L"-" + std::to_wstring(GetTickCount64());
  // No MOVEFILE_COPY_ALLOWED: a rename only, which moves a link and never
  // what it points at.
  if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) return {};
  return aside;
}

}  // namespace tavolinix::setup_guard
