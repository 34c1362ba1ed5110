// The optional console of a host started under a debugger.
#ifndef TAVOLINIX_HOST_ENTRY_CONSOLE_H_
#define TAVOLINIX_HOST_ENTRY_CONSOLE_H_

namespace tavolinix {

// Creates a console of the process's own and points standard output and error
// (the runtime's, the C++ streams' and the engine library's) at it. Does
// nothing at all when the process already has a console.
void AttachOrCreateConsole();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_CONSOLE_H_
