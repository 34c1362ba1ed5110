// The single-instance handoff: a second launch gives its link to the running
// instance and brings that instance's window forward, without ever waiting on
// that window's thread for longer than a fixed bound.
#ifndef TAVOLINIX_HOST_ENTRY_HANDOFF_H_
#define TAVOLINIX_HOST_ENTRY_HANDOFF_H_

#include <windows.h>

namespace tavolinix {

// How long the running window has to answer WM_NULL before a launch sends it
// a link. An answering window handles a null message in microseconds; a
// second is well above a busy moment and still short for someone waiting.
inline constexpr DWORD kAnswerProbeTimeoutMs = 1000;

// How long the app_links plugin's SendAppLink may take. The plugin may wait on
// the running window for good; past this bound the launch gives up on it.
inline constexpr DWORD kAppLinkBoundMs = 5000;

// Returns the show command that brings a window in `showCmd` back the way the
// user left it: minimized is restored, maximized stays maximized, anything
// else (hidden, normal, or 0 from a failed placement read) is shown normally.
UINT ShowCommandForHandoff(UINT showCmd);

// Returns the running instance's main window, found by class and `title`, or
// null. NOTE: FindWindowW finds hidden windows too, and an instance's window
// exists, hidden, from early in its start: being found says nothing about
// whether it can take a link yet.
HWND FindRunningInstance(const wchar_t* title);

// Returns true when `window`'s thread handled WM_NULL within
// kAnswerProbeTimeoutMs. SMTO_ABORTIFHUNG makes it return at once for a
// window Windows already counts as hung.
bool AnswersProbe(HWND window);

// Calls SendAppLink(running) on a thread of its own and returns true when it
// returned within kAppLinkBoundMs. False means the link may or may not have
// arrived: the call may still be under way, and is left to run out, never
// repeated, since a link delivered twice is worse than one refused.
bool SendAppLinkWithinBound(HWND running);

// Shows `running` as the user left it, puts it on top and in the foreground.
// Every call is asynchronous towards the window's thread, so that a window
// that stopped answering holds nothing up; nothing tells whether it worked.
void BringForward(HWND running);

enum class HandoffResult {
  kHandedOver,      // the link call returned in time and the window was brought forward
  kNotAnswering,    // the window did not answer the probe: nothing was sent
  kLinkUnconfirmed  // the link call did not return in time: it may not have arrived
};

// Probes `running`, hands it the link when it answered, and brings it
// forward when the link call returned in time. What the link carries, and
// what the plugin's result means, is the plugin's business.
HandoffResult HandOffTo(HWND running);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_HANDOFF_H_
