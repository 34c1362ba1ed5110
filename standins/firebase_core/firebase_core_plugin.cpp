// The firebase_core stand-in, compiled into the executable.
//
// Built as the vendor's plugin is: a static library with its own compiled
// copy of the engine's client wrapper, whose classes are in namespace
// flutter (here our wrapper's sources, compiled a second time into that
// namespace). Linked into the executable beside the host's wrapper, it shows
// that the two copies never share a symbol.
//
// Both exported functions live in this one file on purpose: the linker takes
// an object from a static library only for a symbol someone references, and
// nothing in the executable calls RegisterFlutterFirebasePlugin. Kept beside
// the registration function, which the plugin registrant does reference, it
// is linked, and so exported, too.
#include <map>
#include <memory>
#include <string>

#include "host/engine/binary_messenger_impl.h"
#include "host/engine/flutter_desktop_api.h"
#include "host/engine/method_channel.h"
#include "host/engine/standard_method_codec.h"
#include "standins/firebase_core/flutter_firebase_plugin.h"

namespace {

// Like the plugin stand-ins' channels, so that the transcript shows the
// registration as a `handler` line.
constexpr char kPluginChannel[] = "standin/plugin/FirebaseCorePluginCApi";

// The plugin's channel, answering every call "not implemented", and the
// messenger it uses, kept from registration until the engine ends, as the
// vendor's plugin object lives as long as its registrar.
struct CoreChannel {
  explicit CoreChannel(FlutterDesktopMessengerRef engine_messenger)
      : messenger(engine_messenger),
        channel(&messenger, kPluginChannel, &flutter::StandardMethodCodec::GetInstance()) {}
  flutter::BinaryMessengerImpl messenger;
  flutter::MethodChannel channel;
};

std::unique_ptr<CoreChannel>& RegisteredChannel() {
  static std::unique_ptr<CoreChannel> channel;
  return channel;
}

// Runs when the engine ends its registrars: the channel goes with them.
void ForgetChannel(FlutterDesktopPluginRegistrarRef /*registrar*/) { RegisteredChannel().reset(); }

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
  std::unique_ptr<CoreChannel>& registered = RegisteredChannel();
  registered = std::make_unique<CoreChannel>(FlutterDesktopPluginRegistrarGetMessenger(registrar));
  registered->channel.SetMethodCallHandler(
      [](const flutter::MethodCall& /*call*/, std::unique_ptr<flutter::MethodResult> result) {
        result->NotImplemented();
      });
  FlutterDesktopPluginRegistrarSetDestructionHandler(registrar, &ForgetChannel);
}
