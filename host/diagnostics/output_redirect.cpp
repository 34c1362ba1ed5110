#include "host/diagnostics/output_redirect.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>

#include "host/diagnostics/handle_line_buffer.h"
#include "host/engine/flutter_desktop_api.h"

namespace tavolinix {

namespace {

// Buffers for the C++ standard streams; they live as long as the process.
HandleLineBuffer outputBuffer;
HandleLineBuffer errorBuffer;

// Gives the runtime's `stream` (descriptor `descriptor`) its own duplicate of
// `file`, unbuffered. A stream without a descriptor is first reopened (on
// NUL) to get one, which the duplicate then replaces.
void PointStreamAt(FILE* stream, int descriptor, HANDLE file) {
  if (_fileno(stream) < 0 && std::freopen("NUL", "wb", stream) == nullptr) return;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return;
  }
  const int fileDescriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_WRONLY | _O_APPEND | _O_BINARY);
  if (fileDescriptor < 0) {
    (void)CloseHandle(duplicate);
    return;
  }
  // Both the stream's descriptor and the standard number get the file;
  // each keeps a handle of its own, and the temporary one goes.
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

void RedirectStandardOutputTo(HANDLE file, bool resyncEngine) {
  (void)SetStdHandle(STD_OUTPUT_HANDLE, file);
  (void)SetStdHandle(STD_ERROR_HANDLE, file);
  PointStreamAt(stdout, 1, file);
  PointStreamAt(stderr, 2, file);
  outputBuffer.Target(file);
  errorBuffer.Target(file);
  (void)std::cout.rdbuf(&outputBuffer);
  (void)std::cerr.rdbuf(&errorBuffer);
  (void)std::clog.rdbuf(&errorBuffer);
  if (resyncEngine) FlutterDesktopResyncOutputStreams();
}

}  // namespace tavolinix
