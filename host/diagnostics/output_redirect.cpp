#include "host/diagnostics/output_redirect.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/common/invalid_parameter_guard.h"
#include "host/common/unique_handle.h"
#include "host/diagnostics/handle_line_buffer.h"
#include "host/engine/flutter_desktop_api.h"

namespace tavolinix {

namespace {

// The C++ standard streams' buffers. NOTE: never destroyed: std::cout and
// std::cerr point at them until the runtime's last flush, after every static
// destructor, so a buffer with static storage would die under them.
HandleLineBuffer& OutputBuffer() {
  static HandleLineBuffer* const buffer = new HandleLineBuffer();
  return *buffer;
}
HandleLineBuffer& ErrorBuffer() {
  static HandleLineBuffer* const buffer = new HandleLineBuffer();
  return *buffer;
}

// At exit, a line that never got its end is written as it is.
void WritePartialLines() {
  OutputBuffer().WritePartialLine();
  ErrorBuffer().WritePartialLine();
}

// Returns a duplicate of `handle` owned by the caller; null on failure.
UniqueKernelHandle Duplicate(HANDLE handle) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return UniqueKernelHandle();
  }
  return UniqueKernelHandle(duplicate);
}

// Points the runtime's descriptor `descriptor` (and `stream`'s own, when it
// differs) at a duplicate of `handle` of the runtime's own, unbuffered. The
// runtime closes what the descriptor held before.
void PointStreamAt(FILE* stream, int descriptor, HANDLE handle) {
  const InvalidParameterGuard guard;
  // The stream is first reopened on NUL, whatever its state, and the
  // duplicate then replaces the descriptor it got: a stream without a
  // descriptor (-1, or -2 under the UCRT: a GUI program started without
  // standard handles) gets one, and a stream that a failed reopen left
  // closed comes back (the engine's resync reopens the streams of a shared
  // runtime on the console, and with no console that reopen closes them).
  // freopen_s, not freopen: the same on both runtimes, and not deprecated
  // under Visual Studio.
  FILE* reopened = nullptr;
  if (freopen_s(&reopened, "NUL", "wb", stream) != 0) return;
  UniqueKernelHandle duplicate = Duplicate(handle);
  if (!duplicate) return;
  const int fileDescriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate.Get()), _O_WRONLY | _O_BINARY);
  if (fileDescriptor < 0) return;
  (void)duplicate.Detach();  // the descriptor owns it now
  // _dup2 is only ever given valid descriptors.
  const int streamDescriptor = _fileno(stream);
  if (streamDescriptor >= 0 && streamDescriptor != descriptor) (void)_dup2(fileDescriptor, streamDescriptor);
  (void)_dup2(fileDescriptor, descriptor);
  (void)_close(fileDescriptor);
  (void)setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

bool StandardErrorIsUsable() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return false;
  // A handle value left over from a parent that means nothing here reads as
  // FILE_TYPE_UNKNOWN with an error.
  SetLastError(NO_ERROR);
  return GetFileType(error) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

void PointStandardOutputAt(HANDLE handle, bool resyncEngine) {
  // 1. The Win32 standard handles, where the engine's runtime looks.
  (void)SetStdHandle(STD_OUTPUT_HANDLE, handle);
  (void)SetStdHandle(STD_ERROR_HANDLE, handle);

  // 2. The engine's runtime. NOTE: this comes before the host's own runtime
  //    on purpose: built with Visual Studio (/MD), the host, the plugins and
  //    the engine may share one runtime, and the engine's resync may then
  //    reopen the very C streams the host points next. Done in this order,
  //    whatever the resync does to a shared runtime, the host's pointing
  //    comes last and stands; with a runtime of the engine's own, the resync
  //    has already read the standard handles set above.
  if (resyncEngine) FlutterDesktopResyncOutputStreams();

  // 3. The host's runtime: its descriptors and C streams.
  PointStreamAt(stdout, 1, handle);
  PointStreamAt(stderr, 2, handle);

  // 4. The standard handles again. NOTE: a runtime that replaces descriptor
  //    1 or 2 sets the standard handle to its own new handle (msvcrt under
  //    Wine always, Windows' runtimes in console programs), the engine's
  //    resync included, and closes that handle at its next replacement: the
  //    standard handles get `handle` last, so that they never hold a value
  //    a runtime owns.
  (void)SetStdHandle(STD_OUTPUT_HANDLE, handle);
  (void)SetStdHandle(STD_ERROR_HANDLE, handle);
}

void PointLineBuffersAt(HANDLE file) {
  static const bool partialLinesAtExit = std::atexit(&WritePartialLines) == 0;
  (void)partialLinesAtExit;  // without it only an unended last line is lost
  (void)OutputBuffer().Target(file);
  (void)ErrorBuffer().Target(file);
  (void)std::cout.rdbuf(&OutputBuffer());
  (void)std::cerr.rdbuf(&ErrorBuffer());
  (void)std::clog.rdbuf(&ErrorBuffer());
}

}  // namespace tavolinix
