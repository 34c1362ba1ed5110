// Values shared by the host window, its tray icon and its menu.
#ifndef TAVOLINIX_HOST_COMMON_APP_CONSTANTS_H_
#define TAVOLINIX_HOST_COMMON_APP_CONSTANTS_H_

#include <windows.h>

#include "resources/resource_ids.h"

namespace tavolinix {

// The application icon: window class and tray icon.
constexpr int kAppIconResourceId = TAVOLINIX_APP_ICON_ID;
// The window message that carries the tray icon's notifications (WM_APP + 1).
constexpr UINT kTrayCallbackMessage = WM_APP + 1;
// The tray icon's id among the window's notification-area icons.
constexpr UINT kTrayIconId = 1;
// Command ids of the tray menu's items.
constexpr UINT kMenuOpenAppId = 40001;
constexpr UINT kMenuExitId = 40002;

// The named mutex of the one full instance on a desktop: the entry owns it
// as the single-instance lock, the main window keeps it open.
inline constexpr wchar_t kSingleInstanceLockName[] =
    L"Tavolinix_SingleInstance_{B8F3E2A1-7C4D-4E5F-9A1B-3D2C1E0F8A7B}";

static_assert(kTrayCallbackMessage == 0x8001);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_APP_CONSTANTS_H_
