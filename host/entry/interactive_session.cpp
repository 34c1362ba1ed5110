#include "host/entry/interactive_session.h"

namespace tavolinix {

bool IsInteractive(DWORD sessionId, DWORD windowStationFlags) {
  return sessionId != 0 && (windowStationFlags & WSF_VISIBLE) != 0;
}

bool RunsInInteractiveSession() {
  DWORD sessionId = 0;
  // Unknown counts as interactive: never refuse a till over a failed query.
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &sessionId)) return true;
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  if (!GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed)) {
    flags.dwFlags = WSF_VISIBLE;
  }
  return IsInteractive(sessionId, flags.dwFlags);
}

}  // namespace tavolinix
