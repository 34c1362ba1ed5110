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

// Points the Win32 standard output and error at `handle`, which must stay
// valid for the life of the process (StandardOutputPipe's write end): the
// engine library's runtime (with `resyncEngine`) and the runtime's C streams
// (each descriptor with a duplicate of its own, unbuffered, so that a crash
// loses nothing already written) follow it. Call it once: the handle never
// changes, so nothing that copied it ever needs pointing again.
// NOTE: a runtime started without standard handles marks its C streams as
// having no descriptor, and Wine's freopen_s refuses such a stream (Windows'
// does not): there the C streams stay where they were, which is why the C++
// streams, through which the host's own messages go, get a buffer of their
// own (PointLineBuffersAt) instead of relying on the C streams beneath them.
void PointStandardOutputAt(HANDLE handle, bool resyncEngine);

// Points the C++ standard streams (std::cout, std::cerr, std::clog) at
// `file` through line buffers that write each line straight into it, one
// write per line. Each buffer keeps a duplicate of its own, so the caller may
// close `file` as soon as this returns; a log that rotates calls it again
// with its new file first, then closes the old one.
void PointLineBuffersAt(HANDLE file);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_OUTPUT_REDIRECT_H_
