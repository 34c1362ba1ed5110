// Whether the process runs under Wine rather than Windows, for the few
// places where Wine's behaviour differs in a way the host must allow for.
#ifndef TAVOLINIX_HOST_COMMON_WINE_DETECTION_H_
#define TAVOLINIX_HOST_COMMON_WINE_DETECTION_H_

#include <windows.h>

namespace tavolinix {

// Returns true under Wine: its ntdll exports a function of its own.
inline bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_WINE_DETECTION_H_
