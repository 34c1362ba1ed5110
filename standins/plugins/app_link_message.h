// What the app_links stand-in's two halves agree on: a second launch sends its
// arguments with SendAppLink, the running instance's receiver picks them up.
#ifndef TAVOLINIX_STANDINS_PLUGINS_APP_LINK_MESSAGE_H_
#define TAVOLINIX_STANDINS_PLUGINS_APP_LINK_MESSAGE_H_

#include <windows.h>

namespace standin {

// COPYDATASTRUCT::dwData of a handed-over link ("TVLK"), so that the receiver
// leaves any other WM_COPYDATA to the window it is hooked into.
constexpr ULONG_PTR kAppLinkCopyDataTag = 0x54564C4B;

// How long a second launch waits for the running instance to take the link.
constexpr UINT kAppLinkSendTimeoutMs = 5000;

// Where the receiver forwards the link text to the application.
constexpr char kAppLinkChannel[] = "standin/plugin/AppLinksPluginCApi/link";

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_PLUGINS_APP_LINK_MESSAGE_H_
