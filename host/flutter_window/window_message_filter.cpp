/*
 * Sends the filter call through one process-wide function pointer, so a replacement affects every
 * later caller.
 */
#include "host/flutter_window/window_message_filter.h"

#include <utility>

namespace tavolinix {
namespace {

// Starts at the real user32 function, so no setup call is needed first.
ChangeWindowMessageFilterExFunction currentChangeWindowMessageFilterEx =
    &ChangeWindowMessageFilterEx;

}  // namespace

BOOL AllowMessageFromLowerIntegrity(HWND window, UINT message) {
  return currentChangeWindowMessageFilterEx(window, message, MSGFLT_ALLOW, nullptr);
}

ChangeWindowMessageFilterExFunction ReplaceChangeWindowMessageFilterEx(
    ChangeWindowMessageFilterExFunction replacement) {
  return std::exchange(currentChangeWindowMessageFilterEx, replacement);
}

}  // namespace tavolinix
