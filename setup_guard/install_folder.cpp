/*
 * Puts the protected list on an install folder from the top down, after checks that can refuse it.
 * ProtectInstallFolder creates the folder if needed, opens it through OpenChecked, checks its
 * owner and its content, and only then applies the list to that open handle. TreeProtector goes on
 * with the entries beneath, depth first, and writes its outcome and report into the same result.
 * The order matters: the refusals for owner and content must come before the first change, and the
 * folder must have its list before its entries are read.
 */
#include "setup_guard/install_folder.h"

#include <windows.h>

#include "setup_guard/checked_entry.h"
#include "setup_guard/protected_list.h"
#include "setup_guard/quarantine.h"
#include "setup_guard/trusted_owner.h"

namespace tavolinix::setup_guard {
namespace {

bool IsDotOrDotDot(const wchar_t* name) {
  // The third character is read only after two dots, so a short name is not read past its end;
  // "..data" is an ordinary name.
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

EntryRequest WritableEntry(const std::wstring& path, const std::wstring& expectedFinal,
                           EntryKind kind) {
  EntryRequest request;
  request.path = path;
  request.expectedFinalPath = expectedFinal;
  request.kind = kind;
  // The rights to change the list and the owner through the handle itself, so that the path need
  // not be opened a second time.
  request.access = WRITE_DAC | WRITE_OWNER;
  // Entries beneath get a trusted owner here; the folder's own is checked
  // by the caller (with the test's stand-in).
  request.checkOwner = false;
  return request;
}

// Creates the missing folders above and including `folder`; the last one
// with the protected list from the start.
bool CreateWithParents(const std::wstring& folder) {
  const size_t slash = folder.find_last_of(L'\\');
  // Stops at the drive: in "C:\Apps" the '\' is at 2, and the root is not created. For
  // "C:\Apps\Tavolinix" it is at 7, so a missing "C:\Apps" is made first, by this same function
  // and thus with the same list.
  if (slash != std::wstring::npos && slash > 2) {
    const std::wstring parent = folder.substr(0, slash);
    if (GetFileAttributesW(parent.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !CreateWithParents(parent)) {
      return false;
    }
  }
  const UniqueSecurityDescriptor descriptor = SecurityDescriptorOf(kProtectedFolderSddl);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
  // Without a descriptor CreateDirectoryW would still make the folder, with default security, so a
  // failed conversion has to end here.
  return descriptor && CreateDirectoryW(folder.c_str(), &attributes);
}

class TreeProtector {
 public:
  explicit TreeProtector(InstallFolderResult& result) : result_(result) {}

  // Applies the list to every entry beneath `folder` (whose final path is
  // `finalPath`). Returns false, with the outcome set, at the first fault.
  bool ProtectBeneath(const std::wstring& folder, const std::wstring& finalPath) {
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(
        NullIfInvalid(FindFirstFileW((folder + L"\\*").c_str(), &found)));
    if (!search) return true;
    do {
      if (IsDotOrDotDot(found.cFileName)) continue;
      const std::wstring path = folder + L"\\" + found.cFileName;
      // Built from the parent's final path, not from `path`: the two differ when a folder above
      // the install is a link, and the handle reports the final one.
      const std::wstring expected = finalPath + L"\\" + found.cFileName;
      const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Stop(InstallFolderOutcome::kLinkFound, path, EntryFault::kReparsePoint);
      }
      // The listing's attributes may be out of date by now, so the entry is judged again through
      // its own handle, which also shows hard links.
      const CheckedEntry entry = OpenChecked(
          WritableEntry(path, expected, isFolder ? EntryKind::kFolder : EntryKind::kFile));
      if (entry.fault != EntryFault::kNone) {
        return Stop(entry.fault == EntryFault::kCannotOpen ? InstallFolderOutcome::kFailed
                                                           : InstallFolderOutcome::kLinkFound,
                    path, entry.fault);
      }
      const DWORD applied = ApplyProtectedList(entry.handle.Get(), isFolder);
      if (applied != ERROR_SUCCESS) {
        result_.outcome = InstallFolderOutcome::kFailed;
        result_.report += L" Could not put the protected list on " + path + L" (error " +
                          std::to_wstring(applied) + L").";
        return false;
      }
      ++protectedEntries_;
      // A subfolder has its own list before its entries are read, as the top folder does. A nested
      // call that fails has already set the outcome and the report, so false is only passed up.
      if (isFolder && !ProtectBeneath(path, expected)) return false;
    } while (FindNextFileW(search.Get(), &found));
    return true;
  }

  int protectedEntries() const { return protectedEntries_; }

 private:
  bool Stop(InstallFolderOutcome outcome, const std::wstring& path, EntryFault fault) {
    // The outcome set here is final: the callers return at once on false, and kProtected is
    // assigned only after a full walk.
    result_.outcome = outcome;
    result_.report += L" Stopped: " + path + L" is " + DescribeFault(fault) + L".";
    return false;
  }

  InstallFolderResult& result_;
  int protectedEntries_ = 0;
};

}  // namespace

InstallFolderResult ProtectInstallFolder(const std::wstring& folder, const std::wstring& listName,
                                         const std::wstring& ownerForTest) {
  InstallFolderResult result;
  if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!CreateWithParents(folder)) {
      result.report = L"Could not create " + folder + L" (error " +
                      std::to_wstring(GetLastError()) + L").";
      return result;
    }
    result.report = L"Created " + folder + L" with the protected list " + kProtectedFolderSddl +
                    L".";
  }
  // `folder` must be a full path without a '\' at its end: otherwise the expected path is empty,
  // matches nothing, and the folder is reported as kLinkFound. A folder created just above passes
  // through the same checks as an old one.
  EntryRequest request = WritableEntry(folder, ExpectedFinalPath(folder), EntryKind::kFolder);
  const CheckedEntry root = OpenChecked(request);
  if (root.fault != EntryFault::kNone) {
    result.outcome = root.fault == EntryFault::kCannotOpen ? InstallFolderOutcome::kFailed
                                                           : InstallFolderOutcome::kLinkFound;
    result.report += L" " + folder + L" is " + DescribeFault(root.fault) + L".";
    return result;
  }
  const std::wstring owner = ownerForTest.empty() ? OwnerOf(root.handle.Get()) : ownerForTest;
  if (!IsTrustedOwner(owner)) {
    result.outcome = InstallFolderOutcome::kForeignOwner;
    result.report += L" " + folder + L" is owned by " + (owner.empty() ? L"an unknown account" : owner) +
                     L", not by SYSTEM, Administrators, TrustedInstaller or the installing account.";
    return result;
  }
  // An empty folder, such as one just created, needs no `listName`; one with content does.
  if (HasEntries(folder) &&
      GetFileAttributesW((folder + L"\\" + listName).c_str()) == INVALID_FILE_ATTRIBUTES) {
    result.outcome = InstallFolderOutcome::kNotAnInstall;
    result.report += L" " + folder + L" holds files but no " + listName +
                     L": it is not an install of Tavolinix.";
    return result;
  }
  // The folder first: from here on no other account can add a link beneath.
  const DWORD applied = ApplyProtectedList(root.handle.Get(), true);
  result.report += L" Applied the protected list " + std::wstring(kProtectedFolderSddl) + L" to " +
                   folder + L" (result " + std::to_wstring(applied) + L").";
  // The outcome is still kFailed, its default, and the report already holds the error number.
  if (applied != ERROR_SUCCESS) return result;
  TreeProtector protector(result);
  // `root` stays open during the walk. The expected path it was checked against is the base for
  // the paths of all entries beneath.
  if (!protector.ProtectBeneath(folder, request.expectedFinalPath)) return result;
  result.outcome = InstallFolderOutcome::kProtected;
  result.report += L" The same list is on the " + std::to_wstring(protector.protectedEntries()) +
                   L" entries beneath it.";
  return result;
}

bool InstallFolderHasProtectedList(const std::wstring& folder) {
  // READ_CONTROL is enough to read a list. A link is opened itself, so its target's list is not
  // taken for the folder's own, and a folder that cannot be opened counts as unprotected.
  const UniqueKernelHandle handle(NullIfInvalid(
      CreateFileW(folder.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  return handle && HasProtectedFolderList(handle.Get());
}

}  // namespace tavolinix::setup_guard
