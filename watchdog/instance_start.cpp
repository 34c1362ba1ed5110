#include "watchdog/instance_start.h"

#include <vector>

#include "host/common/app_constants.h"

namespace tavolinix {

UniqueKernelHandle StartInstance(const std::wstring& executable, DWORD& error) {
  const std::wstring quoted = L"\"" + executable + L"\"";
  std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // By full path (lpApplicationName), inheriting no handle of the watchdog's.
  if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    error = GetLastError();
    return UniqueKernelHandle();
  }
  const UniqueKernelHandle thread(started.hThread);
  return UniqueKernelHandle(started.hProcess);
}

bool SingleInstanceLockHeld() {
  const UniqueKernelHandle lock(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kSingleInstanceLockName));
  if (!lock) return false;  // no instance has it open
  switch (WaitForSingleObject(lock.Get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
      // Free, or left by a dead owner: let go at once, for the start to take.
      (void)ReleaseMutex(lock.Get());
      return false;
    case WAIT_TIMEOUT: return true;
    default: return false;  // cannot be waited on: nothing to learn from it
  }
}

}  // namespace tavolinix
