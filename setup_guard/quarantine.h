// Files in an install folder that its install did not put there.
//
// SYSTEM runs the recovery program from the install folder, and every
// signed-in user runs the app from it: a DLL planted beside either is loaded
// before the system's copy. So before an upgrade stages anything, each file
// the folder's list of installed files does not name (beside the list, the
// uninstaller and the run's own folder) is moved into the run's folder's
// `quarantine`, where no program of ours loads it and a person can look.
#ifndef TAVOLINIX_SETUP_GUARD_QUARANTINE_H_
#define TAVOLINIX_SETUP_GUARD_QUARANTINE_H_

#include <string>
#include <vector>

namespace tavolinix::setup_guard {

struct QuarantineRequest {
  std::wstring folder;             // the install folder
  std::wstring listName;           // its list of installed files (UTF-16LE lines)
  std::vector<std::wstring> kept;  // names beneath `folder` kept besides the listed ones
  std::wstring quarantine;         // where the others go (beneath `folder`)
};

// Moves every unlisted file into `quarantine`, keeping its relative path (a
// name already there gets this run's id appended). Appends a sentence for
// each file moved to `report`. Returns the number moved, -1 when one could
// not be moved or the list cannot be read.
int QuarantineUnlisted(const QuarantineRequest& request, std::wstring& report);

// Returns true when `folder` holds anything at all.
bool HasEntries(const std::wstring& folder);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_QUARANTINE_H_
