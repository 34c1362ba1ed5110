// The running instance's half of the app_links stand-in.
#ifndef TAVOLINIX_STANDINS_PLUGINS_APP_LINK_RECEIVER_H_
#define TAVOLINIX_STANDINS_PLUGINS_APP_LINK_RECEIVER_H_

#include "host/engine/flutter_desktop_api.h"

namespace standin {

// Hooks a top-level window-proc delegate into `registrar` that takes the
// links SendAppLink hands over and forwards each to the application on
// `messenger` (channel kAppLinkChannel) as a standard-codec string value.
void InstallAppLinkReceiver(FlutterDesktopPluginRegistrarRef registrar,
                            FlutterDesktopMessengerRef messenger);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_PLUGINS_APP_LINK_RECEIVER_H_
