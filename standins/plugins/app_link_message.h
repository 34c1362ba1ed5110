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
// Longer than the host's own bound on the call, so that a stalled link meets
// the host's bound, as it would with a plugin that waits without one.
constexpr UINT kAppLinkSendTimeoutMs = 10000;

// The environment variable that makes the receiver stall after each link.
constexpr char kLinkStallVariable[] = "TAVOLINIX_STANDIN_LINK_STALL_MS";

// Where the receiver forwards the link text to the application.
constexpr char kAppLinkChannel[] = "standin/plugin/AppLinksPluginCApi/link";

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_PLUGINS_APP_LINK_MESSAGE_H_
