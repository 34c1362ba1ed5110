#include "watchdog/watchdog_settings.h"

#include "host/common/policy_settings.h"

namespace tavolinix {

namespace {

// Returns the value of `setting` in `values`, or its default with a line in
// `rejected` when it lies outside [minimum, maximum].
DWORD Checked(const PolicyDwordSetting& setting, std::optional<DWORD> value, DWORD minimum,
              std::vector<std::string>& rejected) {
  if (!value) return setting.defaultValue;
  if (*value >= minimum && *value <= setting.maximum) return *value;
  std::string name;
  for (const wchar_t* c = setting.name; *c != L'\0'; ++c) name += static_cast<char>(*c);  // ASCII names
  rejected.push_back("policy " + name + " = " + std::to_string(*value) + " is out of range (" +
                     std::to_string(minimum) + " to " + std::to_string(setting.maximum) + "); the default " +
                     std::to_string(setting.defaultValue) + " applies");
  return setting.defaultValue;
}

std::optional<DWORD> ValueAt(const PolicyValues& values, std::size_t index) {
  return index < values.size() ? values[index] : std::nullopt;
}

}  // namespace

WatchdogSettings SettingsFromPolicy(const PolicyValues& values, std::vector<std::string>& rejected) {
  static_assert(sizeof kPolicyDwordSettings / sizeof kPolicyDwordSettings[0] == 4, "the order below");
  WatchdogSettings settings{};
  settings.hangDumpSeconds = Checked(kHangDumpSeconds, ValueAt(values, 0), kHangDumpSeconds.minimum, rejected);
  // 0 (never), or at least five seconds after the hang dump: the dump of a
  // busy process takes seconds, and it must be written before the end.
  const std::optional<DWORD> hangRestart = ValueAt(values, 1);
  settings.hangRestartSeconds =
      hangRestart && *hangRestart == 0
          ? 0
          : Checked(kHangRestartSeconds, hangRestart, settings.hangDumpSeconds + 5, rejected);
  if (settings.hangRestartSeconds != 0 && settings.hangRestartSeconds < settings.hangDumpSeconds + 5) {
    // Only the default can be this short (with a long HangDumpSeconds): the
    // end then follows the dump by the least time allowed.
    settings.hangRestartSeconds = settings.hangDumpSeconds + 5;
  }
  settings.restartLimit = Checked(kRestartLimit, ValueAt(values, 2), kRestartLimit.minimum, rejected);
  settings.restartWindowMinutes =
      Checked(kRestartWindowMinutes, ValueAt(values, 3), kRestartWindowMinutes.minimum, rejected);
  return settings;
}

PolicyValues ReadPolicyValues() {
  PolicyValues values;
  for (const PolicyDwordSetting& setting : kPolicyDwordSettings) {
    DWORD value = 0;
    DWORD size = sizeof value;
    const bool found = RegGetValueW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, setting.name, RRF_RT_REG_DWORD, nullptr,
                                    &value, &size) == ERROR_SUCCESS;
    values.push_back(found ? std::optional<DWORD>(value) : std::nullopt);
  }
  return values;
}

}  // namespace tavolinix
