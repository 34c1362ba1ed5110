// Tavolinix Watchdog.exe: one per session and user, started by the instance
// after its first frame. A second one exits at once.
#include <windows.h>

#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "host/common/user_mutex.h"
#include "host/common/watchdog_names.h"
#include "watchdog/watchdog.h"
#include "watchdog/watchdog_log.h"
#include "watchdog/watchdog_settings.h"

namespace {

constexpr int kExitAnotherWatchdogRuns = 0;
constexpr int kExitCannotWatch = 1;

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
  // Owned for the whole run; its end (even a crash) frees it for the next.
  const tavolinix::UniqueKernelHandle mutex = tavolinix::OpenOrCreateUserMutex(tavolinix::kWatchdogMutexName);
  if (!mutex) return kExitCannotWatch;
  const DWORD wait = WaitForSingleObject(mutex.Get(), 0);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return kExitAnotherWatchdogRuns;

  std::vector<std::string> rejected;
  const tavolinix::WatchdogSettings settings =
      tavolinix::SettingsFromPolicy(tavolinix::ReadPolicyValues(), rejected);
  for (const std::string& line : rejected) tavolinix::RecordWatchdogLine(line);

  int exitCode = kExitCannotWatch;
  {
    tavolinix::Watchdog watchdog(instance, settings);
    if (watchdog.Create()) exitCode = watchdog.Run();
  }
  (void)ReleaseMutex(mutex.Get());  // the handle closes next; released first, so no waiter sees it abandoned
  return exitCode;
}
