// Per-machine folders an elevated run writes outside the install folder
// (%ProgramData%\Tavolinix and its logs), and the files in them.
//
// A standard user may create folders in %ProgramData% and owns what they
// create: before the installer, the uninstaller or the recovery program
// writes there, each folder and file is checked (a real folder or a plain
// file with one name, its final path where it should be, a trusted owner)
// and given the protected list. Whatever fails a check is renamed aside and
// made afresh.
//
// The Windows Installer package shares these rules: its custom action may
// call the same functions.
#ifndef TAVOLINIX_SETUP_GUARD_PER_MACHINE_FOLDER_H_
#define TAVOLINIX_SETUP_GUARD_PER_MACHINE_FOLDER_H_

#include <string>

namespace tavolinix::setup_guard {

// Makes `folder` (a full path whose parent the caller has checked or
// trusts) a protected folder and sets `usable` to it. Appends to `report`
// one sentence for each entry it set aside, naming the check that fired.
// When the name stays taken after the set-aside (a link whose rename moved
// its target, as Wine does; a folder another process holds open without
// delete sharing), `usable` is a fresh folder beside it with a name of this
// run. Returns false when no folder could be made safe: nothing may then be
// written.
bool EnsureProtectedFolder(const std::wstring& folder, std::wstring& usable, std::wstring& report);

// Appends `text` to the file `name` in the protected `folder`, which it
// creates when missing, as UTF-16LE (a byte-order mark first in a new file).
// A file that fails a check is set aside first, with a sentence in
// `report`. Returns false when nothing was written.
bool AppendToProtectedFile(const std::wstring& folder, const std::wstring& name,
                           const std::wstring& text, std::wstring& report);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_PER_MACHINE_FOLDER_H_
