#include "host/entry/console.h"

#include <windows.h>
#include <io.h>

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

}  // namespace

void AttachOrCreateConsole() {
  // Fails when the process already has a console: leave everything as it is.
  if (!AllocConsole()) return;
  RedirectToConsole(stdout, 1);
  RedirectToConsole(stderr, 2);
  (void)std::ios_base::sync_with_stdio(true);
  FlutterDesktopResyncOutputStreams();
}

}  // namespace tavolinix
