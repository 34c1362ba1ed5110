/*
 * Forwards title bar attributes through one process-wide function pointer that starts at the real
 * dwmapi function.
 */
#include "host/window/dwm_window_attribute.h"

#include <dwmapi.h>

#include <utility>

namespace tavolinix {
namespace {

DwmSetWindowAttributeFunction currentSetWindowAttribute = &DwmSetWindowAttribute;

}  // namespace

HRESULT SetDwmWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD valueSize) {
  return currentSetWindowAttribute(window, attribute, value, valueSize);
}

DwmSetWindowAttributeFunction ReplaceDwmSetWindowAttribute(DwmSetWindowAttributeFunction replacement) {
  // The swap lasts until the returned pointer is put back by a second call.
  return std::exchange(currentSetWindowAttribute, replacement);
}

}  // namespace tavolinix
