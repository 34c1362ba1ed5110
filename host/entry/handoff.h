// The single-instance handoff: a second launch gives its link to the running
// instance and brings that instance's window forward.
#ifndef TAVOLINIX_HOST_ENTRY_HANDOFF_H_
#define TAVOLINIX_HOST_ENTRY_HANDOFF_H_

#include <windows.h>

namespace tavolinix {

// Returns the show command that brings a window in `showCmd` back the way the
// user left it: minimized is restored, maximized stays maximized, anything
// else (hidden, normal, or 0 from a failed placement read) is shown normally.
UINT ShowCommandForHandoff(UINT showCmd);

// Returns the running instance's main window, found by class and `title`, or
// null. NOTE: FindWindowW finds hidden windows too, and an instance's window
// exists, hidden, from early in its start: being found says nothing about
// whether it can take a link yet.
HWND FindRunningInstance(const wchar_t* title);

// Hands `running` to the app_links plugin, shows it as the user left it, and
// puts it on top and in the foreground. Every result is the plugin's or the
// shell's business: nothing here tells whether the link arrived.
void HandOffTo(HWND running);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_HANDOFF_H_
