// Whether the running instance is more elevated than this launch: User
// Interface Privilege Isolation then drops the link plugin's message to it.
#ifndef TAVOLINIX_HOST_ENTRY_INSTANCE_ELEVATION_H_
#define TAVOLINIX_HOST_ENTRY_INSTANCE_ELEVATION_H_

#include <windows.h>

#include <optional>

namespace tavolinix {

// Returns true when a launch at integrity level `ours` cannot send window
// messages to a window of a process at `theirs` (mandatory-label RIDs, such
// as SECURITY_MANDATORY_HIGH_RID): theirs is higher, or unknown because its
// token could not be read, which is how an elevated process looks from a
// lower one.
bool IsAboveIntegrity(std::optional<DWORD> theirs, std::optional<DWORD> ours);

// Returns true when the process of `window` runs above this one's integrity
// level (IsAboveIntegrity on both tokens).
bool RunsAboveThisProcess(HWND window);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_INSTANCE_ELEVATION_H_
