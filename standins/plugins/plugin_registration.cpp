// The registration function of one plugin stand-in library.
//
// Every plugin stand-in is this one file, compiled once per library with its
// registrar name (STANDIN_PLUGIN_NAME) and its registration function's name
// (STANDIN_PLUGIN_REGISTER_FUNCTION) given as compile definitions; the
// app_links library also sets STANDIN_PLUGIN_RECEIVES_APP_LINKS. The stand-ins
// use only the engine library's public C interface, as a vendor's plugin would.
#include "host/engine/flutter_desktop_api.h"
#include "standins/plugins/not_implemented_handler.h"

#if !defined(STANDIN_PLUGIN_NAME) || !defined(STANDIN_PLUGIN_REGISTER_FUNCTION)
#error "STANDIN_PLUGIN_NAME and STANDIN_PLUGIN_REGISTER_FUNCTION name the plugin"
#endif

#if STANDIN_PLUGIN_RECEIVES_APP_LINKS
#include "standins/plugins/app_link_receiver.h"
#endif

#define STANDIN_TEXT(x) #x
#define STANDIN_STRINGIFY(x) STANDIN_TEXT(x)

namespace {

// The channel the stand-in listens on; the transcript shows it as a
// `handler` line, which is how tests see that the registration ran.
constexpr char kPluginChannel[] = "standin/plugin/" STANDIN_STRINGIFY(STANDIN_PLUGIN_NAME);

}  // namespace

extern "C" __declspec(dllexport) void STANDIN_PLUGIN_REGISTER_FUNCTION(
    FlutterDesktopPluginRegistrarRef registrar) {
  FlutterDesktopMessengerRef messenger = FlutterDesktopPluginRegistrarGetMessenger(registrar);
  FlutterDesktopMessengerSetCallback(messenger, kPluginChannel, &standin::AnswerNotImplemented,
                                     nullptr);
#if STANDIN_PLUGIN_RECEIVES_APP_LINKS
  standin::InstallAppLinkReceiver(registrar, messenger);
#endif
}
