#include "host/entry/instance_elevation.h"

#include <vector>

#include "host/common/unique_handle.h"

namespace tavolinix {

namespace {

// Returns the integrity level (the RID of its mandatory label) of `process`'s
// token; nothing when the token cannot be opened or read.
std::optional<DWORD> IntegrityLevelOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
  const UniqueKernelHandle tokenOwner(token);
  DWORD size = 0;
  (void)GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);  // fails, telling the size
  if (size == 0) return std::nullopt;
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size)) return std::nullopt;
  const PSID sid = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid;
  const UCHAR count = *GetSidSubAuthorityCount(sid);
  if (count == 0) return std::nullopt;
  return *GetSidSubAuthority(sid, static_cast<DWORD>(count - 1));
}

}  // namespace

bool IsAboveIntegrity(std::optional<DWORD> theirs, std::optional<DWORD> ours) {
  if (!theirs) return true;
  return ours && *theirs > *ours;
}

bool RunsAboveThisProcess(HWND window) {
  DWORD processId = 0;
  if (GetWindowThreadProcessId(window, &processId) == 0) return false;  // gone: nothing to compare
  // PROCESS_QUERY_LIMITED_INFORMATION is granted on an elevated process to a
  // lower one of the same user; its token is not.
  const UniqueKernelHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  const std::optional<DWORD> theirs = process ? IntegrityLevelOf(process.Get()) : std::nullopt;
  return IsAboveIntegrity(theirs, IntegrityLevelOf(GetCurrentProcess()));
}

}  // namespace tavolinix
