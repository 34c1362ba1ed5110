// Closing the console, Ctrl+C and Ctrl+Break, for a host that has a console.
#ifndef TAVOLINIX_HOST_ENTRY_CONSOLE_CLOSE_H_
#define TAVOLINIX_HOST_ENTRY_CONSOLE_CLOSE_H_

#include <windows.h>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Whose console the host has: the parent's (a shell's, shared with other
// programs) or one of its own (under a debugger).
enum class ConsoleOwner { kParentConsole, kOwnConsole };

// What the host does with a console control event.
enum class ConsoleAction {
  kIgnore,             // swallowed: the till goes on
  kCloseWindow,        // the window is asked to close, as a user would
  kCloseWindowAndWait, // the same, and the handler holds the process for the shutdown
  kDefault,            // left to the next handler
};

// Returns the action for `controlType` in a console of `owner`: Ctrl+C and
// Ctrl+Break close the window only in a console of the host's own; closing
// the console always does.
ConsoleAction ConsoleActionFor(DWORD controlType, ConsoleOwner owner);

// While it lives, closing the console asks `window` to close (WM_CLOSE), as a
// user would, instead of ending the process on the spot: the default handler
// would kill the till with no orderly shutdown. Ctrl+C and Ctrl+Break do the
// same in a console of the host's own, and nothing in the parent's. Create it
// on the window's thread after the window exists, and let it go only after
// the window is gone and the COM apartment left: for a closed console,
// Windows ends the process as soon as the handler returns, so the handler
// waits for that moment.
class ConsoleCloseHandler {
 public:
  ConsoleCloseHandler(HWND window, ConsoleOwner owner);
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
