// The notification-area (tray) icon and its menu. Clicks and menu choices are
// only reported to the application: the host itself never shows, hides or
// closes anything because of them.
#include "host/common/app_constants.h"
#include "host/common/unique_handle.h"
#include "host/flutter_window/flutter_window.h"
#include "host/flutter_window/shell_notify.h"
#include "host/flutter_window/window_message_filter.h"

namespace tavolinix {

namespace {

struct TrayMenuItem {
  UINT flags;
  UINT_PTR id;
  const wchar_t* text;
};

// Top to bottom.
constexpr TrayMenuItem kTrayMenuItems[] = {
    {MF_STRING, kMenuOpenAppId, L"Open Tavolinix"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, kMenuExitId, L"Exit"},
};

}  // namespace

void FlutterWindow::AddTrayIcon() {
  if (trayIconAdded) return;
  HWND window = NativeHandle();
  if (window == nullptr) return;

  trayIconData = NOTIFYICONDATAW{};
  trayIconData.cbSize = sizeof(NOTIFYICONDATAW);
  trayIconData.hWnd = window;
  trayIconData.uID = kTrayIconId;
  trayIconData.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  trayIconData.uCallbackMessage = kTrayCallbackMessage;
  trayIconData.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconResourceId));
  (void)wcscpy_s(trayIconData.szTip, ARRAYSIZE(trayIconData.szTip), L"Tavolinix");
  // NOTE: an elevated till never hears the shell's "TaskbarCreated" from the
  // unelevated Explorer (user-interface privilege isolation) unless the
  // window lets it through; without it the icon is lost for good when
  // Explorer restarts. Ignored: a refusal costs only the icon's return after
  // such a restart.
  (void)AllowMessageFromLowerIntegrity(window, TaskbarCreatedMessage());
  // A refused add is not detected: the flag says "added" all the same, and
  // removal later deletes an icon that may not be there, which is harmless.
  (void)NotifyShellIcon(NIM_ADD, &trayIconData);
  trayIconAdded = true;
}

void FlutterWindow::RemoveTrayIcon() {
  if (!trayIconAdded) return;
  (void)NotifyShellIcon(NIM_DELETE, &trayIconData);
  if (trayIconData.hIcon != nullptr) {
    (void)DestroyIcon(trayIconData.hIcon);
    trayIconData.hIcon = nullptr;
  }
  trayIconAdded = false;
}

void FlutterWindow::RestoreTrayIcon() {
  if (!trayIconAdded) return;
  // A recreated notification area is empty: put the same icon back so that
  // the icon the application believes in stays reachable. The shell also
  // announces itself when the taskbar's DPI changes, with the icon still
  // there: the add then fails, and updating the icon redraws it instead.
  if (!NotifyShellIcon(NIM_ADD, &trayIconData)) (void)NotifyShellIcon(NIM_MODIFY, &trayIconData);
}

void FlutterWindow::ShowTrayMenu() {
  HWND window = NativeHandle();
  if (window == nullptr) return;

  UniqueMenu menu(CreatePopupMenu());
  for (const TrayMenuItem& item : kTrayMenuItems) {
    (void)AppendMenuW(menu.Get(), item.flags, item.id, item.text);
  }
  // NOTE: the documented work-around for menus of notification icons: without
  // the foreground window the menu does not close when the user clicks
  // elsewhere, and without the WM_NULL afterwards the next right click may
  // fail to open it.
  (void)SetForegroundWindow(window);
  POINT cursor{};
  (void)GetCursorPos(&cursor);
  // Without TPM_RETURNCMD the choice arrives afterwards as WM_COMMAND.
  (void)TrackPopupMenu(menu.Get(), TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window, nullptr);
  menu.Reset();
  (void)PostMessageW(window, WM_NULL, 0, 0);
}

void FlutterWindow::HandleTrayNotification(LPARAM lparam) {
  switch (LOWORD(lparam)) {
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      SendTrayEvent("trayIconClicked");
      return;
    case WM_RBUTTONUP:
      ShowTrayMenu();
      return;
  }
  // Every other mouse message of the icon is ignored.
}

bool FlutterWindow::HandleMenuCommand(WPARAM wparam) {
  // A non-zero high word is an accelerator or a control notification, not a menu choice.
  if (HIWORD(wparam) != 0) return false;
  switch (LOWORD(wparam)) {
    case kMenuOpenAppId:
      SendTrayEvent("openApp");
      return true;
    case kMenuExitId:
      SendTrayEvent("exitApp");
      return true;
  }
  return false;
}

}  // namespace tavolinix
