// The firebase_core stand-in's C++ interface for the other Firebase plugins.
//
// Each Firebase plugin registers itself with the core under its channel name,
// so that the core can collect every plugin's constants when the application
// initialises Firebase. The executable exports RegisterFlutterFirebasePlugin
// for plugin libraries built against the core.
#ifndef TAVOLINIX_STANDINS_FIREBASE_CORE_FLUTTER_FIREBASE_PLUGIN_H_
#define TAVOLINIX_STANDINS_FIREBASE_CORE_FLUTTER_FIREBASE_PLUGIN_H_

#include <string>

// A Firebase plugin as the core knows it. The vendor's class adds the hooks
// that hand over constants; the stand-in initialises no Firebase app, so it
// only keeps the plugins.
class FlutterFirebasePlugin {
 public:
  virtual ~FlutterFirebasePlugin() = default;
};

// Records `plugin` (not owned; it must outlive the process's use of the core)
// under `channel_name`, replacing any plugin recorded under that name.
__declspec(dllexport) void RegisterFlutterFirebasePlugin(const std::string& channel_name,
                                                         FlutterFirebasePlugin* plugin);

// Returns the plugin recorded under `channel_name`, or null: what the core
// consults when it initialises.
FlutterFirebasePlugin* FlutterFirebasePluginForChannel(const std::string& channel_name);

#endif  // TAVOLINIX_STANDINS_FIREBASE_CORE_FLUTTER_FIREBASE_PLUGIN_H_
