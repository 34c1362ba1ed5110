// The processes of Tavolinix on this computer, in every session: the app and
// its watchdog, found by their executables' names.
#ifndef TAVOLINIX_MSI_ACTIONS_TAVOLINIX_PROCESSES_H_
#define TAVOLINIX_MSI_ACTIONS_TAVOLINIX_PROCESSES_H_

#include <windows.h>

#include <string>
#include <vector>

namespace tavolinix::msi {

struct RunningProcess {
  std::wstring exeName;
  DWORD processId;
  // The session, or (DWORD)-1 when Windows would not say.
  DWORD sessionId;
};

// Returns every running Tavolinix.exe and Tavolinix Watchdog.exe. By name,
// not by path: a till has one install, and a process of another session may
// not let an installer read its path.
std::vector<RunningProcess> FindTavolinixProcesses();

// "Tavolinix.exe (process 412) in session 1".
std::wstring Describe(const RunningProcess& process);

}  // namespace tavolinix::msi

#endif  // TAVOLINIX_MSI_ACTIONS_TAVOLINIX_PROCESSES_H_
