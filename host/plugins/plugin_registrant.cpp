#include "host/plugins/plugin_registrant.h"

#include <string>

#include "host/plugins/plugin_imports.h"

namespace tavolinix {
namespace {

struct PluginRegistration {
  // The registrar name, UTF-8, exactly as the plugin expects it.
  const char* name;
  void (*registerWithRegistrar)(FlutterDesktopPluginRegistrarRef registrar);
};

// In call order: ascending registrar name. Not constexpr: the address of an
// imported function is known only once the loader has bound the import.
const PluginRegistration kPlugins[] = {
    {"AppLinksPluginCApi", &AppLinksPluginCApiRegisterWithRegistrar},
    {"BluetoothPrinterPluginCApi", &BluetoothPrinterPluginCApiRegisterWithRegistrar},
    {"FileSelectorWindows", &FileSelectorWindowsRegisterWithRegistrar},
    {"FirebaseCorePluginCApi", &FirebaseCorePluginCApiRegisterWithRegistrar},
    {"FlutterLocalizationPluginCApi", &FlutterLocalizationPluginCApiRegisterWithRegistrar},
    {"GeolocatorWindows", &GeolocatorWindowsRegisterWithRegistrar},
    {"PermissionHandlerWindowsPlugin", &PermissionHandlerWindowsPluginRegisterWithRegistrar},
    {"PowersyncFlutterLibsPlugin", &PowersyncFlutterLibsPluginRegisterWithRegistrar},
    {"ScreenRetrieverWindowsPluginCApi", &ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar},
    {"SharePlusWindowsPluginCApi", &SharePlusWindowsPluginCApiRegisterWithRegistrar},
    {"Sqlite3FlutterLibsPlugin", &Sqlite3FlutterLibsPluginRegisterWithRegistrar},
    {"UrlLauncherWindows", &UrlLauncherWindowsRegisterWithRegistrar},
    {"WindowManagerPlugin", &WindowManagerPluginRegisterWithRegistrar},
};

}  // namespace

void RegisterAllPlugins(flutter::PluginRegistry* registry) {
  for (const PluginRegistration& plugin : kPlugins) {
    // Built for this one registration and released once the plugin returns.
    const std::string name = plugin.name;
    plugin.registerWithRegistrar(registry->RegistrarForPlugin(name));
  }
}

}  // namespace tavolinix
