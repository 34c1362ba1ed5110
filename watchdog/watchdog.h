// The watchdog of one session's till: it watches whichever process owns the
// ready window, dumps its crashes and hangs from outside, starts it again
// after every end that was not orderly, and gives up after too many starts.
#ifndef TAVOLINIX_WATCHDOG_WATCHDOG_H_
#define TAVOLINIX_WATCHDOG_WATCHDOG_H_

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/common/unique_handle.h"
#include "watchdog/hang_probe.h"
#include "watchdog/restart_budget.h"
#include "watchdog/watched_instance.h"
#include "watchdog/watchdog_settings.h"

namespace tavolinix {

class Watchdog {
 public:
  Watchdog(HINSTANCE instance, const WatchdogSettings& settings);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Creates the hidden window and the "hung or restarting" event; false
  // when either cannot be made.
  bool Create();
  // Watches until there is nothing left to watch; returns the exit code.
  int Run();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // Each second: takes on a ready instance, probes it, starts a wanted
  // restart once nothing holds it back, and ends an idle watchdog.
  void OnTick();
  void TakeOnReadyInstance();
  // Watches `instance` from now on, with every per-instance state afresh.
  void Watch(std::unique_ptr<WatchedInstance> instance);
  void ProbeForHang(std::uint64_t now);
  // The watched instance recorded a crash in its channel: dump it, end it.
  void OnCrashRecorded();
  // The watched process ended: restart it unless it ended in an orderly way.
  void OnInstanceEnded();
  // Starts Tavolinix when a restart is wanted and nothing holds it back.
  void RestartIfAllowed();
  void GiveUp();
  void OnStandDown(DWORD installerProcessId);
  void SetSessionMessagesPaused(bool paused);
  // Publishes or withdraws "hung or restarting" for launches.
  void PublishHungOrRestarting(bool published);
  // Returns true with nothing to watch, start or show.
  bool Idle() const;

  HINSTANCE moduleInstance;
  WatchdogSettings settings;
  RestartBudget budget;
  HWND window = nullptr;
  UINT standDownMessage = 0;
  UniqueKernelHandle hungOrRestarting;

  // The instance watched: taken on when ready, or from its start when the
  // watchdog started it.
  std::unique_ptr<WatchedInstance> watched;
  HangProbe probe;
  // The hang of the watched instance was dumped; and it was ended for it.
  bool hangDumped = false;
  bool endedForHang = false;
  std::uint64_t hangSeconds = 0;
  // The watched instance's crash, dumped by the watchdog.
  bool crashHandled = false;
  DWORD crashCode = 0;
  std::wstring crashDumpPath;

  // The executable to start again: the last watched instance's.
  std::wstring executable;
  // A restart is due; `restartCause` says why, for its log line.
  bool restartWanted = false;
  std::string restartCause;

  // Installers that asked the watchdog to stand down, until they end.
  std::vector<UniqueKernelHandle> standDowns;
  // From WM_QUERYENDSESSION until a WM_ENDSESSION that cancels it.
  bool sessionEnding = false;
  // While the session is locked or disconnected: no probing.
  bool sessionAway = false;
  HWND attentionWindow = nullptr;
  // Seconds with nothing to watch and nothing to do.
  int idleSeconds = 0;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_WATCHDOG_H_
