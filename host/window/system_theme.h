// The title bar's dark or light look, following the user's app-theme setting
// (Settings > Personalization > Colors > "Choose your default app mode").
#ifndef TAVOLINIX_HOST_WINDOW_SYSTEM_THEME_H_
#define TAVOLINIX_HOST_WINDOW_SYSTEM_THEME_H_

#include <windows.h>

namespace tavolinix {

// Sets `window`'s title bar dark when HKCU's "AppsUseLightTheme" is 0 and
// light for any other value. A missing or unreadable setting (another type
// included) leaves the window untouched. Reports nothing.
void ApplySystemTheme(HWND window);

// ApplySystemTheme for a live change of the setting: once the attribute is
// set, a visible window's frame is redrawn as well.
void FollowAppThemeChange(HWND window);

// Returns whether the lparam of a WM_SETTINGCHANGE names the app-theme
// setting: Windows broadcasts "ImmersiveColorSet" when the user switches
// between dark and light, and not always WM_DWMCOLORIZATIONCOLORCHANGED.
bool IsAppThemeSettingChange(LPARAM settingChangeLparam);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_WINDOW_SYSTEM_THEME_H_
