// The host's one call into user32's message filter,
// ChangeWindowMessageFilterEx, behind a narrow seam.
//
// NOTE: Wine has no integrity levels: its ChangeWindowMessageFilterEx
// succeeds and changes nothing, so a test puts a recorder in its place to see
// the call; the host itself never replaces it.
#ifndef TAVOLINIX_HOST_FLUTTER_WINDOW_WINDOW_MESSAGE_FILTER_H_
#define TAVOLINIX_HOST_FLUTTER_WINDOW_WINDOW_MESSAGE_FILTER_H_

#include <windows.h>

namespace tavolinix {

using ChangeWindowMessageFilterExFunction = BOOL(WINAPI*)(HWND window, UINT message,
                                                           DWORD action,
                                                           PCHANGEFILTERSTRUCT status);

// Lets `message` reach `window` from processes of a lower integrity level
// (ChangeWindowMessageFilterEx with MSGFLT_ALLOW, Windows 7 and later), and
// returns the call's result.
BOOL AllowMessageFromLowerIntegrity(HWND window, UINT message);

// Puts `replacement` in place of ChangeWindowMessageFilterEx and returns the
// function it replaced, which the caller puts back when done.
ChangeWindowMessageFilterExFunction ReplaceChangeWindowMessageFilterEx(
    ChangeWindowMessageFilterExFunction replacement);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_FLUTTER_WINDOW_WINDOW_MESSAGE_FILTER_H_
