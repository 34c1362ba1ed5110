// The values an administrator may set for the host under
// HKLM\SOFTWARE\Policies\Tavolinix (all REG_DWORD). This table is the one
// place that names them: the code reads them through it, and the policy
// templates under policy/ are checked against it.
#ifndef TAVOLINIX_HOST_COMMON_POLICY_SETTINGS_H_
#define TAVOLINIX_HOST_COMMON_POLICY_SETTINGS_H_

#include <windows.h>

namespace tavolinix {

inline constexpr wchar_t kPolicyKeyPath[] = L"SOFTWARE\\Policies\\Tavolinix";

struct PolicyDwordSetting {
  const wchar_t* name;
  DWORD minimum;
  DWORD maximum;
  DWORD defaultValue;
};

// Seconds a window may leave WM_NULL unanswered before it is dumped as hung.
inline constexpr PolicyDwordSetting kHangDumpSeconds{L"HangDumpSeconds", 5, 600, 10};
// Seconds unanswered before a hung instance is ended and started again; 0
// means never. Any other value must also be at least HangDumpSeconds + 5.
inline constexpr PolicyDwordSetting kHangRestartSeconds{L"HangRestartSeconds", 0, 3600, 30};
// Starts allowed within RestartWindowMinutes, the first included; 0 turns
// automatic restarts off.
inline constexpr PolicyDwordSetting kRestartLimit{L"RestartLimit", 0, 20, 5};
inline constexpr PolicyDwordSetting kRestartWindowMinutes{L"RestartWindowMinutes", 1, 1440, 5};

inline constexpr PolicyDwordSetting kPolicyDwordSettings[] = {
    kHangDumpSeconds, kHangRestartSeconds, kRestartLimit, kRestartWindowMinutes};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_POLICY_SETTINGS_H_
