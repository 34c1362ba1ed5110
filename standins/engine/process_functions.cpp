// The engine library's process-wide functions: DPI queries and the output
// stream resync.
#include <windows.h>
#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>

#include "host/engine/flutter_desktop_api.h"
#include "standins/engine/transcript.h"

namespace {

constexpr UINT kDefaultDpi = 96;

// Returns TAVOLINIX_STANDIN_DPI when it holds a positive number, else 0.
UINT DpiOverride() {
  const std::string text = standin::EnvironmentText("TAVOLINIX_STANDIN_DPI");
  if (text.empty()) return 0;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || value == 0 || value > 10000) return 0;
  return static_cast<UINT>(value);
}

}  // namespace

UINT FlutterDesktopGetDpiForMonitor(HMONITOR monitor) {
  if (const UINT overridden = DpiOverride()) return overridden;
  UINT dpiX = 0;
  UINT dpiY = 0;
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) ||
      dpiX == 0) {
    return kDefaultDpi;
  }
  return dpiX;
}

UINT FlutterDesktopGetDpiForHWND(HWND hwnd) {
  if (const UINT overridden = DpiOverride()) return overridden;
  const UINT dpi = hwnd != nullptr ? GetDpiForWindow(hwnd) : 0;
  if (dpi != 0) return dpi;
  return FlutterDesktopGetDpiForMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY));
}

void FlutterDesktopResyncOutputStreams(void) {
  // The stand-in links its own copy of the runtime, whose standard streams do
  // not follow the host's freopen: point them at the console as well.
  FILE* reopened = nullptr;
  (void)freopen_s(&reopened, "CONOUT$", "w", stdout);
  (void)freopen_s(&reopened, "CONOUT$", "w", stderr);
  standin::TranscriptLine("resync").Write();
}
