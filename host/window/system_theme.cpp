#include "host/window/system_theme.h"

#include <cwchar>

#include "host/window/dwm_window_attribute.h"

namespace tavolinix {
namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";
constexpr wchar_t kAppThemeSettingArea[] = L"ImmersiveColorSet";

// NOTE: Debian's MinGW headers do not define DWMWA_USE_IMMERSIVE_DARK_MODE.
// Windows 10 2004 (build 19041) and later know it as 20; releases from 1809
// up to build 19041 know the same BOOL attribute only as 19.
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr DWORD kUseImmersiveDarkModeBefore19041 = 19;

// What makes Windows recompute and redraw the frame of a window in place.
constexpr UINT kRedrawFrameFlags =
    SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

// Sets the immersive dark-mode attribute, falling back to the id that
// Windows 10 releases before build 19041 use, since they reject 20. Returns
// whether either id was accepted.
bool SetImmersiveDarkModeWithPre19041Fallback(HWND window, BOOL dark) {
  if (SUCCEEDED(SetDwmWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark)))) {
    return true;
  }
  // A system that rejects 19 as well has no dark title bar at all.
  return SUCCEEDED(
      SetDwmWindowAttribute(window, kUseImmersiveDarkModeBefore19041, &dark, sizeof(dark)));
}

// Sets the title bar from the user's setting; returns whether the attribute
// was set (false when the setting cannot be read or no id is accepted).
bool SetTitleBarFromSetting(HWND window) {
  DWORD appsUseLightTheme = 0;
  DWORD size = sizeof(appsUseLightTheme);
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue,
                                      RRF_RT_REG_DWORD, nullptr, &appsUseLightTheme, &size);
  if (status != ERROR_SUCCESS) return false;
  return SetImmersiveDarkModeWithPre19041Fallback(window, appsUseLightTheme == 0 ? TRUE : FALSE);
}

}  // namespace

void ApplySystemTheme(HWND window) {
  // Reports nothing: a title bar that keeps its look is no failure.
  (void)SetTitleBarFromSetting(window);
}

void FollowAppThemeChange(HWND window) {
  if (!SetTitleBarFromSetting(window)) return;
  // NOTE: Windows 10 repaints a visible window's title bar only when its
  // frame changes; without this the new look shows at the next activation.
  // At creation the window is hidden and is drawn afresh when shown.
  if (IsWindowVisible(window)) (void)SetWindowPos(window, nullptr, 0, 0, 0, 0, kRedrawFrameFlags);
}

bool IsAppThemeSettingChange(LPARAM settingChangeLparam) {
  // lparam is NULL for most SPI_* changes; otherwise it names the changed area.
  const auto* const area = reinterpret_cast<const wchar_t*>(settingChangeLparam);
  return area != nullptr && std::wcscmp(area, kAppThemeSettingArea) == 0;
}

}  // namespace tavolinix
