// The watchdog's settings, from the policy values an administrator may set
// (host/common/policy_settings.h), each checked against its range.
#ifndef TAVOLINIX_WATCHDOG_WATCHDOG_SETTINGS_H_
#define TAVOLINIX_WATCHDOG_WATCHDOG_SETTINGS_H_

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tavolinix {

struct WatchdogSettings {
  DWORD hangDumpSeconds;
  // 0: a hung instance is never ended.
  DWORD hangRestartSeconds;
  // 0: nothing is started again.
  DWORD restartLimit;
  DWORD restartWindowMinutes;
};

// The values as found, in the order of kPolicyDwordSettings; empty where a
// value is not set (or not a DWORD).
using PolicyValues = std::vector<std::optional<DWORD>>;

// Returns the settings from `values`: each one out of its range falls back
// to its default, with a line for the log in `rejected`.
WatchdogSettings SettingsFromPolicy(const PolicyValues& values, std::vector<std::string>& rejected);

// Returns the values an administrator set under HKLM\kPolicyKeyPath, each
// in the order of kPolicyDwordSettings (absent or not a DWORD: empty).
PolicyValues ReadPolicyValues();

}  // namespace tavolinix

#endif  // TAVOLINIX_WATCHDOG_WATCHDOG_SETTINGS_H_
