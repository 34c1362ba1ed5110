// The single-instance handoff: a second launch brings the running one forward.
#ifndef TAVOLINIX_HOST_ENTRY_HANDOFF_H_
#define TAVOLINIX_HOST_ENTRY_HANDOFF_H_

#include <windows.h>

namespace tavolinix {

// Returns the show command that brings a window in `showCmd` back the way the
// user left it: minimized is restored, maximized stays maximized, anything
// else (hidden, normal, or 0 from a failed placement read) is shown normally.
UINT ShowCommandForHandoff(UINT showCmd);

// Looks for the running instance's main window (by class and `title`). When
// found, hands it to the app_links plugin, shows it as the user left it, puts
// it on top and in the foreground, and returns true; returns false otherwise.
bool HandOffToRunningInstance(const wchar_t* title);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_HANDOFF_H_
