// The notification-area call, behind a narrow seam: Wine accepts the record
// but shows none of its fields, so a test may replace the function to read
// the record the host passes. The product always calls Shell_NotifyIconW.
#ifndef TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_
#define TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_

#include <windows.h>
#include <shellapi.h>

namespace tavolinix {

using ShellNotifyIconFunction = BOOL (*)(DWORD message, NOTIFYICONDATAW* data);

// Returns the function the tray icon uses; Shell_NotifyIconW unless a test set another.
ShellNotifyIconFunction& ShellNotifyIcon();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_FLUTTER_WINDOW_SHELL_NOTIFY_H_
