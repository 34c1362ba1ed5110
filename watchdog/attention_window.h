// "Tavolinix Needs Attention": the window the watchdog shows once it has
// given up restarting. It says so, where the log and the dumps are, and
// offers to start Tavolinix again. Its class is its own, so that no launch
// takes it for the instance; the installer closes it as it closes the app.
#ifndef TAVOLINIX_WATCHDOG_ATTENTION_WINDOW_H_
#define TAVOLINIX_WATCHDOG_ATTENTION_WINDOW_H_

#include <windows.h>

namespace tavolinix {

// Posted to the watchdog's window: the user asked to start Tavolinix again.
inline constexpr UINT kAttentionStartMessage = WM_APP + 2;
// Posted to the watchdog's window: the attention window was closed.
inline constexpr UINT kAttentionClosedMessage = WM_APP + 3;

// Shows the window, asking to come to the front; returns it (null on
// failure). It tells `watchdogWindow` what happened and destroys itself.
HWND ShowAttentionWindow(HINSTANCE instance, HWND watchdogWindow);

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_ATTENTION_WINDOW_H_
