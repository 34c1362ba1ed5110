// The console of a host started from one, or under a debugger.
#ifndef TAVOLINIX_HOST_ENTRY_CONSOLE_H_
#define TAVOLINIX_HOST_ENTRY_CONSOLE_H_

namespace tavolinix {

// Creates a console of the process's own and points standard output and error
// (the runtime's, the C++ streams' and the engine library's) at it. Does
// nothing at all when the process already has a console.
void AttachOrCreateConsole();

// Attaches to the parent's console, if it has one; returns whether it did.
// NOTE: a GUI program that attaches this way still has the standard streams
// it was started with: none at all from cmd, so nothing it or the engine
// writes would appear. Those that are not valid are reopened on the console;
// a stream redirected to a file or a pipe stays where it goes. The engine's
// runtime is resynced either way.
bool AttachToParentConsole();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_CONSOLE_H_
