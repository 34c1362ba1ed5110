// The host's one call into the notification area, Shell_NotifyIconW, behind a
// narrow seam, and the message by which the shell announces itself.
//
// NOTE: Wine accepts the record but shows none of its fields, so a test puts a
// recorder in its place to read the record the host passes; the host itself
// never replaces it.
#ifndef TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_
#define TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_

#include <windows.h>
#include <shellapi.h>

namespace tavolinix {

using ShellNotifyIconFunction = BOOL (*)(DWORD message, NOTIFYICONDATAW* data);

// Returns the message the shell broadcasts when it recreates the notification
// area (after Explorer restarts) and when the taskbar's DPI changes.
// Registered messages cannot be case labels.
UINT TaskbarCreatedMessage();

// Calls Shell_NotifyIconW (or its test replacement) and returns its result.
BOOL NotifyShellIcon(DWORD message, NOTIFYICONDATAW* data);

// Puts `replacement` in place of Shell_NotifyIconW and returns the function
// it replaced, which the caller puts back when done.
ShellNotifyIconFunction ReplaceShellNotifyIcon(ShellNotifyIconFunction replacement);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_
