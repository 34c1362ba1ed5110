// The engine library and the twelve plugin libraries, imported by a floor
// program the way Tavolinix.exe imports them: by file name, in the import
// table, so that the system loader maps and initialises all of them before
// the program's entry runs, as it does for the host. A floor that links this
// file pays what the host pays for its libraries, and the host's figure
// against it is the host's own cost.
//
// Linked as an object (not from an archive), so that the table below is
// always part of the program. It references one function of each library and
// calls none: a reference is what makes the linker keep the import.
#include "host/engine/flutter_desktop_api.h"
#include "host/plugins/plugin_imports.h"

namespace bench {

// Any function type: a cast to it from another function pointer type is
// well defined and quiet under -Wcast-function-type.
using AnyFunction = void (*)();

// Nothing reads it. External linkage keeps the compiler from dropping it.
extern const AnyFunction kHostLibraryImports[];
const AnyFunction kHostLibraryImports[] = {
    // flutter_windows.dll
    reinterpret_cast<AnyFunction>(&FlutterDesktopEngineCreate),
    // The twelve plugin libraries, in the order of their registration.
    reinterpret_cast<AnyFunction>(&AppLinksPluginCApiRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&BluetoothPrinterPluginCApiRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&FileSelectorWindowsRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&FlutterLocalizationPluginCApiRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&GeolocatorWindowsRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&PermissionHandlerWindowsPluginRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&PowersyncFlutterLibsPluginRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&ScreenRetrieverWindowsPluginCApiRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&SharePlusWindowsPluginCApiRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&Sqlite3FlutterLibsPluginRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&UrlLauncherWindowsRegisterWithRegistrar),
    reinterpret_cast<AnyFunction>(&WindowManagerPluginRegisterWithRegistrar),
};

}  // namespace bench
