#include "host/entry/watchdog_start.h"

#include <windows.h>

#include <string>

#include "host/common/program_start.h"
#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"
#include "host/common/wine_detection.h"
#include "host/sound/module_path.h"

namespace tavolinix {

namespace {

// werapi.h's value; the function is looked up at run time (kernel32.dll,
// Windows Vista and later), so that a system without it only loses it.
constexpr DWORD kWerFaultReportingNoUi = 0x20;
using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);

}  // namespace

// Once a watchdog watches, a crash must end quietly and quickly: no error box
// and no WER dialog on the till's screen (the watchdog dumps and restarts),
// and no restart by Windows that would escape the watchdog's crash-loop
// bound. Restarts after a reboot or an update stay registered.
void LeaveCrashesToWatchdog() {
  (void)SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX | SEM_FAILCRITICALERRORS);  // the previous mode
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto werSetFlags = kernel != nullptr ? reinterpret_cast<WerSetFlagsFunction>(reinterpret_cast<void*>(
                                                   GetProcAddress(kernel, "WerSetFlags")))
                                             : nullptr;
  if (werSetFlags != nullptr) (void)werSetFlags(kWerFaultReportingNoUi);  // WER's UI stays: no harm beyond it
  (void)RegisterApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG);  // as before: not examined
}

bool RunsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const UniqueKernelHandle tokenOwner(token);
  // NOTE: "run as administrator" under UAC gives the full half of a split
  // token (TokenElevationTypeFull): only that is a start above the user's
  // own. Without UAC (or for the built-in administrator) every start of the
  // user runs the same way, so a restart adds nothing. Wine gives every
  // process of a prefix the same full administrator token: there is no
  // start above another's, and none is refused a watchdog.
  if (RunsUnderWine()) return false;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  return GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) &&
         type == TokenElevationTypeFull;
}

std::string StartWatchdog() {
  const std::wstring executable = ModuleFilePath(nullptr);
  const std::size_t slash = executable.find_last_of(L'\\');
  if (slash == std::wstring::npos) return "the executable's folder is unknown";
  const std::wstring watchdog = executable.substr(0, slash + 1) + kWatchdogExeName;
  DWORD error = ERROR_SUCCESS;
  if (!StartProgramByFullPath(watchdog, error)) {
    return "it could not be started (error " + std::to_string(error) + ")";
  }
  LeaveCrashesToWatchdog();
  return std::string();
}

}  // namespace tavolinix
