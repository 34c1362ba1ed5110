// Files left for deletion at the next restart, registered under a name no
// later run reuses.
//
// NOTE: MoveFileExW(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) deletes
// whatever is at `path` when Windows next starts. Registered by its own
// name, a leftover of this run would take a file of a later run with it (an
// upgrade or reinstall before the restart puts a new file there). So each
// leftover is first renamed, on its own volume, to
// `<folder>\.setup-trash-<pid>-<tick>-<n>`, and only that name is registered.
// A mapped image (a running program, a loaded library) can be renamed though
// not deleted.
#ifndef TAVOLINIX_SETUP_GUARD_RESTART_DELETES_H_
#define TAVOLINIX_SETUP_GUARD_RESTART_DELETES_H_

#include <string>

namespace tavolinix::setup_guard {

enum class DeleteOutcome {
  kDeleted,             // gone now
  kDeletedAtRestart,    // renamed to a unique name, registered
  kLeft,                // neither deleted nor renamed: left where it is
};

// Deletes the file `path`, or renames it into `trashFolder` (on the same
// volume) under a unique name and registers that name. `renamedTo` gets the
// unique name when it was renamed.
DeleteOutcome DeleteNowOrAtRestart(const std::wstring& path, const std::wstring& trashFolder,
                                   std::wstring& renamedTo);

// Removes the folder `folder` and everything beneath it (links not
// followed), each file as DeleteNowOrAtRestart does. A folder that stays
// (it holds a renamed leftover, or is in use) is registered by its name: the
// restart deletes a folder only when it is empty, so a later run's files
// keep it. Returns the number of files left for the restart, -1 when a file
// is left in place.
int RemoveTreeNowOrAtRestart(const std::wstring& folder, const std::wstring& trashFolder);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_RESTART_DELETES_H_
