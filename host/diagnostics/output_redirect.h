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

// Points standard output and error at `file`: the Win32 standard handles, the
// engine library's runtime (with `resyncEngine`), the runtime's C streams
// (unbuffered, so that a crash loses nothing already written) and the C++
// standard streams (each line in one write). Every one of them gets a
// duplicate of its own, so the caller may close `file` as soon as this
// returns: a log that rotates calls this again with its new file first, then
// closes the old one, and no output ever holds a closed handle value (which
// Windows hands to the next object the process opens).
// NOTE: a runtime started without standard handles marks its C streams as
// having no descriptor, and Wine's freopen_s refuses such a stream (Windows'
// does not): there the C streams stay where they were, which is why the C++
// streams, through which the host's own messages go, get a buffer of their
// own instead of relying on the C streams beneath them.
void RedirectStandardOutputTo(HANDLE file, bool resyncEngine);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_OUTPUT_REDIRECT_H_
