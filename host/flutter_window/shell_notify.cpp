/*
 * Routes notification-area calls through one process-wide function pointer, which starts at the
 * real shell call; a swap affects every later call.
 */
#include "host/flutter_window/shell_notify.h"

#include <utility>

namespace tavolinix {
namespace {

BOOL CallShellNotifyIcon(DWORD message, NOTIFYICONDATAW* data) {
  return Shell_NotifyIconW(message, data);
}

ShellNotifyIconFunction currentShellNotifyIcon = &CallShellNotifyIcon;

}  // namespace

UINT TaskbarCreatedMessage() {
  // Registering the same string gives the shell's own number; the static keeps it after the first
  // call.
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

BOOL NotifyShellIcon(DWORD message, NOTIFYICONDATAW* data) {
  return currentShellNotifyIcon(message, data);
}

ShellNotifyIconFunction ReplaceShellNotifyIcon(ShellNotifyIconFunction replacement) {
  return std::exchange(currentShellNotifyIcon, replacement);
}

}  // namespace tavolinix
