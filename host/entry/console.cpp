#include "host/entry/console.h"

#include <windows.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <ios>

#include "host/common/invalid_parameter_guard.h"
#include "host/common/unique_handle.h"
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

// Returns a handle of the process's own on its console's screen buffer,
// opened on first use and never closed; null when there is none. NOTE: a
// standard handle must stay valid for the life of the process (a module may
// have copied it), so it never keeps a handle the runtime owns: the runtime
// closes that one as soon as the stream is reopened or its descriptor
// replaced, and Windows hands the value to the next object opened.
HANDLE ConsoleOutput() {
  static const HANDLE output =
      NullIfInvalid(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return output;
}

// The standard handles that this process points at its console.
struct ConsoleStandardHandles {
  bool output = false;
  bool error = false;
};

// Points the chosen Win32 standard handles at the process's own console
// handle, where the engine's resync looks. NOTE: this comes after every
// reopening of the runtime's streams: a runtime that replaces descriptor 1
// or 2 sets the standard handle to its own new handle (msvcrt under Wine
// always, Windows' runtimes in console programs), which is the one to undo.
void PointAtConsole(ConsoleStandardHandles chosen) {
  const HANDLE console = ConsoleOutput();
  if (console == nullptr) return;
  if (chosen.output) (void)SetStdHandle(STD_OUTPUT_HANDLE, console);
  if (chosen.error) (void)SetStdHandle(STD_ERROR_HANDLE, console);
}

// Reopens the streams that are not valid on the console; returns which.
ConsoleStandardHandles ReopenInvalidStreamsOnConsole() {
  ConsoleStandardHandles reopened;
  reopened.output = !StreamIsValid(stdout);
  if (reopened.output) RedirectToConsole(stdout, 1);
  reopened.error = !StreamIsValid(stderr);
  if (reopened.error) RedirectToConsole(stderr, 2);
  (void)std::ios_base::sync_with_stdio(true);
  return reopened;
}

}  // namespace

// NOTE: built with Visual Studio (/MD), the host, the plugins and the engine
// may share one C runtime, and the engine's resync then works on the very
// streams the host just pointed. The engine reads the Win32 standard handles,
// which the host points first, so it has to run after it here; the host
// therefore looks at its streams again after the resync (re-pointing after
// it): whatever the resync left invalid is reopened once more, and what it
// pointed at the console stays. The standard handles get their final value
// last of all.
bool AttachToParentConsole() {
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  const ConsoleStandardHandles first = ReopenInvalidStreamsOnConsole();
  PointAtConsole(first);
  FlutterDesktopResyncOutputStreams();
  const ConsoleStandardHandles again = ReopenInvalidStreamsOnConsole();
  PointAtConsole({first.output || again.output, first.error || again.error});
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
  PointAtConsole({true, true});
}

}  // namespace tavolinix
