// The plugin libraries' functions as the executable calls them, declared by us.
//
// Twelve plugins live in their own libraries, which the executable imports by
// file name (a missing one stops the process before wWinMain runs); the
// firebase_core plugin is compiled into the executable. Each registration
// function takes the plugin's registrar and returns nothing. Plain C linkage,
// like the engine's interface, so the vendors' libraries fit unchanged.
#ifndef TAVOLINIX_HOST_PLUGINS_PLUGIN_IMPORTS_H_
#define TAVOLINIX_HOST_PLUGINS_PLUGIN_IMPORTS_H_

#include <windows.h>

#include "host/engine/flutter_desktop_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// app_links_plugin.dll
__declspec(dllimport) void AppLinksPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// Hands the running instance's main window whatever the plugin passes on from
// this (second) launch; true when that instance took it.
__declspec(dllimport) bool SendAppLink(HWND runningWindow);

// bluetooth_printer_plugin_plugin.dll
__declspec(dllimport) void BluetoothPrinterPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// file_selector_windows_plugin.dll
__declspec(dllimport) void FileSelectorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// Compiled into the executable, which exports it.
void FirebaseCorePluginCApiRegisterWithRegistrar(FlutterDesktopPluginRegistrarRef registrar);
// flutter_localization_plugin.dll
__declspec(dllimport) void FlutterLocalizationPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// geolocator_windows_plugin.dll
__declspec(dllimport) void GeolocatorWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// permission_handler_windows_plugin.dll
__declspec(dllimport) void PermissionHandlerWindowsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// powersync_flutter_libs_plugin.dll
__declspec(dllimport) void PowersyncFlutterLibsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// screen_retriever_windows_plugin.dll
__declspec(dllimport) void ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// share_plus_plugin.dll
__declspec(dllimport) void SharePlusWindowsPluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// sqlite3_flutter_libs_plugin.dll
__declspec(dllimport) void Sqlite3FlutterLibsPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// url_launcher_windows_plugin.dll
__declspec(dllimport) void UrlLauncherWindowsRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);
// window_manager_plugin.dll
__declspec(dllimport) void WindowManagerPluginRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // TAVOLINIX_HOST_PLUGINS_PLUGIN_IMPORTS_H_
