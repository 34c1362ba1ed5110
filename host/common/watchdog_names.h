// The names through which an instance, its watchdog, later launches and the
// installer find one another. Unqualified names live in the session's own
// namespace, so each session (fast user switching) has its own set.
#ifndef TAVOLINIX_HOST_COMMON_WATCHDOG_NAMES_H_
#define TAVOLINIX_HOST_COMMON_WATCHDOG_NAMES_H_

namespace tavolinix {

// The watchdog's executable, beside Tavolinix.exe.
inline constexpr wchar_t kWatchdogExeName[] = L"Tavolinix Watchdog.exe";

// Owned by the one watchdog of this session and user for its whole run.
inline constexpr wchar_t kWatchdogMutexName[] =
    L"Tavolinix_Watchdog_{5E0C3B7A-91D2-4F66-8B1E-2A7D4C9F0E13}";

// A manual-reset event, signalled while the watchdog holds the instance for
// hung or is restarting it: launches then do not count the window as ready.
inline constexpr wchar_t kHungOrRestartingEventName[] =
    L"Tavolinix_HungOrRestarting_{5E0C3B7A-91D2-4F66-8B1E-2A7D4C9F0E13}";

// The watchdog's hidden top-level window, which hears session-end and
// installer messages, and the window that says it gave up restarting. Both
// classes are its own, so no launch takes either for the instance.
inline constexpr wchar_t kWatchdogWindowClassName[] = L"TAVOLINIX_WATCHDOG";
inline constexpr wchar_t kAttentionWindowClassName[] = L"TAVOLINIX_NEEDS_ATTENTION";
inline constexpr wchar_t kAttentionWindowTitle[] = L"Tavolinix Needs Attention";

// Set in the environment of the process that the watchdog starts as its
// restart: while the watchdog holds the instance as restarting, only that
// launch takes a free single-instance lock; any other waits and hands its
// link to it. The restarted instance takes it out of its own environment,
// so nothing it starts inherits it.
inline constexpr wchar_t kWatchdogRestartVariable[] = L"TAVOLINIX_RESTARTED_BY_WATCHDOG";

// Registered window message that an installer or uninstaller posts to the
// watchdog (wParam: its own process id) before it touches any file.
inline constexpr wchar_t kWatchdogStandDownMessageName[] = L"Tavolinix.Watchdog.StandDown";

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_WATCHDOG_NAMES_H_
