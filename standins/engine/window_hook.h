// The top-level window hook: what the engine does with the messages that the
// host offers it before its own handling.
#ifndef TAVOLINIX_STANDINS_ENGINE_WINDOW_HOOK_H_
#define TAVOLINIX_STANDINS_ENGINE_WINDOW_HOOK_H_

#include <windows.h>

#include "host/engine/flutter_desktop_api.h"

namespace standin {

// Offers a top-level window message to the engine's window-proc delegates in
// registration order (the first that handles it wins), then to the messages
// the script told the engine to handle. Sets *result only when it returns true.
bool HandleTopLevelMessage(FlutterDesktopEngineRef engine, HWND hwnd, UINT message, WPARAM wparam,
                           LPARAM lparam, LRESULT* result);

// From now on the hook reports `message` handled with `result`.
void HandleMessageFromNowOn(UINT message, LRESULT result);

// Returns the message that makes the hook throw a C++ exception (a script's
// `throw` posts it), so that the exception leaves through the host's window
// procedure as one from a faulty engine callback would.
UINT ThrowingMessage();

// Forgets what earlier scripts claimed: a new script starts from the engine's
// own handling.
void ForgetScriptHandledMessages();

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_WINDOW_HOOK_H_
