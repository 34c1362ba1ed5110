// Ctrl+C, Ctrl+Break and closing the console, for a host that has one.
#ifndef TAVOLINIX_HOST_ENTRY_CONSOLE_CLOSE_H_
#define TAVOLINIX_HOST_ENTRY_CONSOLE_CLOSE_H_

#include <windows.h>

#include "host/common/unique_handle.h"

namespace tavolinix {

// While it lives, the console's control events ask `window` to close
// (WM_CLOSE), as a user would, instead of ending the process on the spot:
// the default handler would kill the till with no orderly shutdown. Create it
// on the window's thread after the window exists, and let it go only after
// the window is gone: for a closed console, Windows ends the process as soon
// as the handler returns, so the handler waits for that moment.
class ConsoleCloseHandler {
 public:
  explicit ConsoleCloseHandler(HWND window);
  ConsoleCloseHandler(const ConsoleCloseHandler&) = delete;
  ConsoleCloseHandler& operator=(const ConsoleCloseHandler&) = delete;
  // Lets a waiting handler return, then removes the handler.
  ~ConsoleCloseHandler();

 private:
  // Set when the window's shutdown is over; a closed console's handler waits for it.
  UniqueKernelHandle shutDown;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_CONSOLE_CLOSE_H_
