// baseline_findwindow.exe: the least a second launch can do: look for the
// running instance's window and exit. The handoff figure of Tavolinix.exe is
// a ratio against this program, measured in the same run while one instance
// runs.
//
// Exit code 0 when the window was found, 1 when it was not (the launcher then
// discards the run: it did not measure what it meant to).
#include <windows.h>

#include "host/common/window_names.h"

namespace {


constexpr int kExitFound = 0;
constexpr int kExitNotFound = 1;

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  return FindWindowW(tavolinix::kWindowClassName, tavolinix::kWindowTitle) != nullptr ? kExitFound : kExitNotFound;
}
