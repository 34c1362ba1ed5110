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

// Sets the immersive dark-mode attribute, falling back to the id that
// Windows 10 releases before build 19041 use, since they reject 20.
void SetImmersiveDarkModeWithPre19041Fallback(HWND window, BOOL dark) {
  if (SUCCEEDED(SetDwmWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof(dark)))) return;
  // Ignored: a system that rejects 19 as well has no dark title bar at all.
  (void)SetDwmWindowAttribute(window, kUseImmersiveDarkModeBefore19041, &dark, sizeof(dark));
}

}  // namespace

void ApplySystemTheme(HWND window) {
  DWORD appsUseLightTheme = 0;
  DWORD size = sizeof(appsUseLightTheme);
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightThemeValue,
                                      RRF_RT_REG_DWORD, nullptr, &appsUseLightTheme, &size);
  if (status != ERROR_SUCCESS) return;
  SetImmersiveDarkModeWithPre19041Fallback(window, appsUseLightTheme == 0 ? TRUE : FALSE);
}

bool IsAppThemeSettingChange(LPARAM settingChangeLparam) {
  // lparam is NULL for most SPI_* changes; otherwise it names the changed area.
  const auto* const area = reinterpret_cast<const wchar_t*>(settingChangeLparam);
  return area != nullptr && std::wcscmp(area, kAppThemeSettingArea) == 0;
}

}  // namespace tavolinix
