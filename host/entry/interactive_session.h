// Whether this process runs where a user can see its windows.
#ifndef TAVOLINIX_HOST_ENTRY_INTERACTIVE_SESSION_H_
#define TAVOLINIX_HOST_ENTRY_INTERACTIVE_SESSION_H_

#include <windows.h>

namespace tavolinix {

// Returns true for a session and window station where windows can be seen:
// not session 0 (services), and a window station with WSF_VISIBLE.
bool IsInteractive(DWORD sessionId, DWORD windowStationFlags);

// IsInteractive for this process. NOTE: a launch in session 0 (a service
// starting Tavolinix.exe to pass a link) finds neither the till's window nor
// its lock, which live in the user's session: it would start an instance
// nobody sees, and the link would never reach the till.
bool RunsInInteractiveSession();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_INTERACTIVE_SESSION_H_
