// The host's one call into dwmapi, DwmSetWindowAttribute, behind a narrow
// seam.
//
// NOTE: Wine's DwmSetWindowAttribute succeeds and changes nothing (Wine draws
// its own frame), so the title bar's look can only be checked by recording the
// call. Tests put a recorder in its place; the host itself never replaces it.
#ifndef TAVOLINIX_HOST_WINDOW_DWM_WINDOW_ATTRIBUTE_H_
#define TAVOLINIX_HOST_WINDOW_DWM_WINDOW_ATTRIBUTE_H_

#include <windows.h>

namespace tavolinix {

using DwmSetWindowAttributeFunction = HRESULT(WINAPI*)(HWND window, DWORD attribute,
                                                       LPCVOID value, DWORD valueSize);

// Calls DwmSetWindowAttribute (or its test replacement) and returns its result.
HRESULT SetDwmWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD valueSize);

// Puts `replacement` in place of DwmSetWindowAttribute and returns the
// function it replaced, which the caller puts back when done.
DwmSetWindowAttributeFunction ReplaceDwmSetWindowAttribute(DwmSetWindowAttributeFunction replacement);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_WINDOW_DWM_WINDOW_ATTRIBUTE_H_
