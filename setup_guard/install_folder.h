// The install folder an elevated run writes and SYSTEM later runs from.
//
// Before anything is staged the folder gets the protected list, and so does
// everything beneath it, entry by entry, each opened without following a
// link. A folder owned by another account is refused untouched; a reparse
// point or a file with a second name (a hard link) beneath it stops the
// install, since putting a list on it would change an object elsewhere.
#ifndef TAVOLINIX_SETUP_GUARD_INSTALL_FOLDER_H_
#define TAVOLINIX_SETUP_GUARD_INSTALL_FOLDER_H_

#include <string>

namespace tavolinix::setup_guard {

enum class InstallFolderOutcome {
  kProtected,     // the list is on the folder and every entry beneath it
  kForeignOwner,  // refused, nothing changed
  kLinkFound,     // stopped at a link; entries already done keep the list
  kFailed,        // a list could not be applied or the folder not made
  kNotAnInstall,  // refused, nothing changed: files, but no list of ours
};

struct InstallFolderResult {
  InstallFolderOutcome outcome = InstallFolderOutcome::kFailed;
  std::wstring report;  // sentences for the install log
};

// Protects `folder` as above, creating it (and its parents) when missing.
// An existing folder that holds anything but no `listName` (the list of
// installed files) is another program's: refused untouched, since its files
// would get the list. `ownerForTest`, when not empty, stands in for the
// folder's owner as SDDL gives a SID: Wine reports no real owners.
InstallFolderResult ProtectInstallFolder(const std::wstring& folder, const std::wstring& listName,
                                         const std::wstring& ownerForTest);

// Returns true when `folder` has the protected list as Windows reads it back.
bool InstallFolderHasProtectedList(const std::wstring& folder);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_INSTALL_FOLDER_H_
