// The host's message loop and what follows it.
#ifndef TAVOLINIX_HOST_ENTRY_MESSAGE_LOOP_H_
#define TAVOLINIX_HOST_ENTRY_MESSAGE_LOOP_H_

#include "host/flutter_window/flutter_window.h"

namespace tavolinix {

// Runs the thread's message loop until WM_QUIT (no accelerators, no dialog
// filtering), then makes sure `window` has shut down. When this returns, the
// engine and the plugins are gone, so the COM apartment may go too.
// NOTE: a quit message that the window did not post (a plugin may post one)
// ends the loop with the window, the engine and the plugins alive; they go
// here the way closing the window takes them, engine before the window.
void RunUntilQuit(FlutterWindow& window);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_MESSAGE_LOOP_H_
