/*
 * Dispatches the calling thread's messages until quit, then disposes of the window only if its
 * native handle remains.
 */
#include "host/entry/message_loop.h"

#include <windows.h>

namespace tavolinix {

void RunUntilQuit(FlutterWindow& window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    (void)TranslateMessage(&message);
    (void)DispatchMessageW(&message);
  }
  if (window.NativeHandle() != nullptr) window.Dispose();
}

}  // namespace tavolinix
