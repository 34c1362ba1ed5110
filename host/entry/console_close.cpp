#include "host/entry/console_close.h"

#include <atomic>

namespace tavolinix {

namespace {

// How long a closed console's handler holds the process for the orderly
// shutdown. Windows allows about five seconds before it ends the process
// regardless.
constexpr DWORD kConsoleCloseGraceMs = 4500;

// What the handler, on a thread of the system's, works with.
std::atomic<HWND> windowToClose{nullptr};
std::atomic<HANDLE> shutDownEvent{nullptr};
// Whose console it is: Ctrl+C and Ctrl+Break close the window only in the
// process's own.
std::atomic<ConsoleOwner> consoleOwner{ConsoleOwner::kParentConsole};

// Asks the window to close; once it is gone there is nothing to ask.
void RequestClose() {
  const HWND window = windowToClose.load();
  if (window != nullptr) (void)PostMessageW(window, WM_CLOSE, 0, 0);
}

BOOL WINAPI OnConsoleControl(DWORD controlType) {
  switch (ConsoleActionFor(controlType, consoleOwner.load())) {
    case ConsoleAction::kIgnore:
      return TRUE;
    case ConsoleAction::kCloseWindow:
      RequestClose();
      return TRUE;
    case ConsoleAction::kCloseWindowAndWait:
      RequestClose();
      // Whether the shutdown ends or the grace runs out, the process ends
      // when this returns.
      (void)WaitForSingleObject(shutDownEvent.load(), kConsoleCloseGraceMs);
      return TRUE;
    case ConsoleAction::kDefault:
      break;
  }
  return FALSE;
}

}  // namespace

ConsoleAction ConsoleActionFor(DWORD controlType, ConsoleOwner owner) {
  switch (controlType) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // NOTE: a console shared with the parent delivers every Ctrl+C typed
      // in that shell to every process attached, also when it was meant
      // for another program there (ping -t, a build): the till ignores it.
      return owner == ConsoleOwner::kOwnConsole ? ConsoleAction::kCloseWindow : ConsoleAction::kIgnore;
    case CTRL_CLOSE_EVENT:
      return ConsoleAction::kCloseWindowAndWait;
    default:
      return ConsoleAction::kDefault;  // logoff and shutdown reach a GUI program as window messages
  }
}

ConsoleCloseHandler::ConsoleCloseHandler(HWND window, ConsoleOwner owner)
    : shutDown(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  windowToClose.store(window);
  consoleOwner.store(owner);
  shutDownEvent.store(shutDown.Get());
  // Without the handler the console's events end the process as before.
  (void)SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
}

ConsoleCloseHandler::~ConsoleCloseHandler() {
  windowToClose.store(nullptr);
  if (shutDown) (void)SetEvent(shutDown.Get());
  (void)SetConsoleCtrlHandler(&OnConsoleControl, FALSE);
  // NOTE: a handler still waiting holds the event until the process ends;
  // the handle stays open for it, owned by the process from here on.
  (void)shutDown.Detach();
}

}  // namespace tavolinix
