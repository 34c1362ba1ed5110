// Starting a program as Explorer starts one from the Start menu, a shortcut
// or autostart: no console and no standard handles. The test harness and the
// handoff bench launch the host this way.
#ifndef TAVOLINIX_TOOLS_SHELL_START_H_
#define TAVOLINIX_TOOLS_SHELL_START_H_

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Returns the command line of `count` arguments (the program first), each
// quoted where CommandLineToArgvW needs it.
std::wstring ShellCommandLine(int count, const wchar_t* const* arguments);

// Starts `program` with `commandLine` as the shell would; returns its process
// handle, or a null one with GetLastError set.
UniqueKernelHandle StartAsShellDoes(const wchar_t* program, std::wstring commandLine);

}  // namespace tavolinix

#endif  // TAVOLINIX_TOOLS_SHELL_START_H_
