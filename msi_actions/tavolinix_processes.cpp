/*
 * Takes one snapshot of the system's process list, keeps the entries whose executable name
 * matches, and adds a session to each. Describe turns such a record into the text that
 * CloseRunningTavolinix logs before it fails the install.
 */
#include "msi_actions/tavolinix_processes.h"

#include <tlhelp32.h>

#include "host/common/unique_handle.h"
#include "host/common/watchdog_names.h"

namespace tavolinix::msi {
namespace {

constexpr const wchar_t* kTavolinixExeNames[] = {L"Tavolinix.exe", kWatchdogExeName};

bool IsTavolinixExe(const wchar_t* exeName) {
  for (const wchar_t* name : kTavolinixExeNames) {
    // Ordinal and without case: "TAVOLINIX.EXE" matches too, and no locale changes the result.
    if (CompareStringOrdinal(exeName, -1, name, -1, TRUE) == CSTR_EQUAL) return true;
  }
  return false;
}

}  // namespace

std::vector<RunningProcess> FindTavolinixProcesses() {
  std::vector<RunningProcess> found;
  UniqueKernelHandle snapshot(NullIfInvalid(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
  if (!snapshot) return found;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the structure's size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (!IsTavolinixExe(entry.szExeFile)) continue;
    DWORD session = static_cast<DWORD>(-1);
    // A process can end between the snapshot and this call; it is still listed, with -1 as its
    // session.
    if (!ProcessIdToSessionId(entry.th32ProcessID, &session)) session = static_cast<DWORD>(-1);
    found.push_back({entry.szExeFile, entry.th32ProcessID, session});
  }
  return found;
}

std::wstring Describe(const RunningProcess& process) {
  std::wstring text = process.exeName + L" (process " + std::to_wstring(process.processId) + L")";
  if (process.sessionId == static_cast<DWORD>(-1)) return text + L" in a session Windows does not name";
  return text + L" in session " + std::to_wstring(process.sessionId);
}

}  // namespace tavolinix::msi
