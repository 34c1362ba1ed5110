#include "host/entry/console.h"

#include <windows.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <ios>

#include "host/common/invalid_parameter_guard.h"
#include "host/engine/flutter_desktop_api.h"

namespace tavolinix {

namespace {

// Reopens `stream` on the console; when that fails, makes `descriptor` a copy
// of standard output's descriptor so that the stream still reaches the console
// (or wherever standard output goes). NOTE: a failed reopen has already
// closed the stream, and under the UCRT standard output may have no
// descriptor at all (-2): _dup2 is only given a valid one, and runs inside
// the guard, so that no runtime check can end the process here.
void RedirectToConsole(FILE* stream, int descriptor) {
  const InvalidParameterGuard guard;
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "CONOUT$", "w", stream) == 0) return;
  const int output = _fileno(stdout);
  // Nothing more can be done when even the duplicate fails.
  if (output >= 0 && output != descriptor) (void)_dup2(output, descriptor);
}

// Returns true when `stream` reaches an operating-system handle. The runtime
// of a GUI program started without standard handles keeps the streams, but
// on descriptors without a handle (-1, or -2 in newer runtimes).
bool StreamIsValid(FILE* stream) {
  const InvalidParameterGuard guard;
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

void ReopenInvalidStreamsOnConsole() {
  ReopenOnConsoleIfInvalid(stdout, 1, STD_OUTPUT_HANDLE);
  ReopenOnConsoleIfInvalid(stderr, 2, STD_ERROR_HANDLE);
  (void)std::ios_base::sync_with_stdio(true);
}

}  // namespace

// NOTE: built with Visual Studio (/MD), the host, the plugins and the engine
// may share one C runtime, and the engine's resync then works on the very
// streams the host just pointed. The engine reads the Win32 standard handles,
// which the host's reopening sets, so it has to run after it here; the host
// therefore looks at its streams again after the resync (re-pointing after
// it): whatever the resync left invalid is reopened once more, and what it
// pointed at the console stays.
bool AttachToParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  ReopenInvalidStreamsOnConsole();
  FlutterDesktopResyncOutputStreams();
  ReopenInvalidStreamsOnConsole();
  return true;
}

void AttachOrCreateConsole() {
  // Fails when the process already has a console: leave everything as it is.
  if (!AllocConsole()) return;
  // AllocConsole has set the Win32 standard handles: the engine's resync
  // reads them first, and the host's own streams are pointed last, so that a
  // shared runtime ends up where the host put it (order of the steps).
  FlutterDesktopResyncOutputStreams();
  RedirectToConsole(stdout, 1);
  RedirectToConsole(stderr, 2);
  (void)std::ios_base::sync_with_stdio(true);
}

}  // namespace tavolinix
