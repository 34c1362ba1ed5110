// Points the process's standard output and error at a file, the way a new
// console gets them: the Win32 standard handles, the runtime's streams, and
// (where the engine runs) the engine library's own runtime.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_OUTPUT_REDIRECT_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_OUTPUT_REDIRECT_H_

#include <windows.h>

namespace tavolinix {

// Returns true when standard error reaches somewhere: a console, or a file or
// pipe it was redirected to. A program started from the Start menu, a
// shortcut or autostart gets no standard handles at all.
bool StandardErrorIsUsable();

// Points standard output and error at `file` (which stays owned by the
// caller and must outlive the process's writes): the Win32 standard handles,
// the C++ standard streams (each line in one write), the runtime's C streams
// (unbuffered, so that a crash loses nothing already written) and, with
// `resyncEngine`, the engine library's runtime.
// NOTE: a runtime started without standard handles marks its C streams as
// having no descriptor, and Wine's freopen refuses such a stream (Windows'
// does not): there the C streams stay where they were, which is why the C++
// streams, through which the host's own messages go, get a buffer of their
// own instead of relying on the C streams beneath them.
void RedirectStandardOutputTo(HANDLE file, bool resyncEngine);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_OUTPUT_REDIRECT_H_
