#include "host/entry/console.h"

#include <windows.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <ios>

#include "host/engine/flutter_desktop_api.h"

namespace tavolinix {

namespace {

// Reopens `stream` on the console; when that fails, makes `descriptor` a copy
// of standard output's descriptor so that the stream still reaches the console
// (or wherever standard output goes).
void RedirectToConsole(FILE* stream, int descriptor) {
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0) {
    // Nothing more can be done when even the duplicate fails.
    (void)_dup2(_fileno(stdout), descriptor);
  }
}

// Returns true when `stream` reaches an operating-system handle. The runtime
// of a GUI program started without standard handles keeps the streams, but
// on descriptors without a handle (-1, or -2 in newer runtimes).
bool StreamIsValid(FILE* stream) {
  const int descriptor = _fileno(stream);
  if (descriptor < 0) return false;
  const intptr_t handle = _get_osfhandle(descriptor);
  return handle != -1 && handle != -2;
}

// Reopens `stream` on the console when it is not valid, and points the Win32
// standard handle at the same place, where the engine's resync looks.
void ReopenOnConsoleIfInvalid(FILE* stream, int descriptor, DWORD standardHandle) {
  if (StreamIsValid(stream)) return;
  RedirectToConsole(stream, descriptor);
  if (StreamIsValid(stream)) {
    (void)SetStdHandle(standardHandle, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
  }
}

}  // namespace

bool AttachToParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  ReopenOnConsoleIfInvalid(stdout, 1, STD_OUTPUT_HANDLE);
  ReopenOnConsoleIfInvalid(stderr, 2, STD_ERROR_HANDLE);
  (void)std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
  return true;
}

void AttachOrCreateConsole() {
  // Fails when the process already has a console: leave everything as it is.
  if (!AllocConsole()) return;
  RedirectToConsole(stdout, 1);
  RedirectToConsole(stderr, 2);
  (void)std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

}  // namespace tavolinix
