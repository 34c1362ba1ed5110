// The firebase_core stand-in, compiled into the executable.
//
// Both exported functions live in this one file on purpose: the linker takes
// an object from a static library only for a symbol someone references, and
// nothing in the executable calls RegisterFlutterFirebasePlugin. Kept beside
// the registration function, which the plugin registrant does reference, it
// is linked, and so exported, too.
#include <map>
#include <string>

#include "host/engine/flutter_desktop_api.h"
#include "standins/firebase_core/flutter_firebase_plugin.h"
#include "standins/plugins/not_implemented_handler.h"

namespace {

// Like the plugin stand-ins' channels, so that the transcript shows the
// registration as a `handler` line.
constexpr char kPluginChannel[] = "standin/plugin/FirebaseCorePluginCApi";

// The Firebase plugins by channel name. A function-local static: other
// plugins may register while static objects are still being constructed.
std::map<std::string, FlutterFirebasePlugin*>& PluginsByChannel() {
  static std::map<std::string, FlutterFirebasePlugin*> plugins;
  return plugins;
}

}  // namespace

void RegisterFlutterFirebasePlugin(const std::string& channel_name, FlutterFirebasePlugin* plugin) {
  PluginsByChannel()[channel_name] = plugin;
}

FlutterFirebasePlugin* FlutterFirebasePluginForChannel(const std::string& channel_name) {
  const auto& plugins = PluginsByChannel();
  const auto found = plugins.find(channel_name);
  return found == plugins.end() ? nullptr : found->second;
}

extern "C" __declspec(dllexport) void FirebaseCorePluginCApiRegisterWithRegistrar(
    FlutterDesktopPluginRegistrarRef registrar) {
  FlutterDesktopMessengerRef messenger = FlutterDesktopPluginRegistrarGetMessenger(registrar);
  FlutterDesktopMessengerSetCallback(messenger, kPluginChannel, &standin::AnswerNotImplemented,
                                     nullptr);
}
