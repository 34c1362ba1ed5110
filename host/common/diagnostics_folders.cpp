#include "host/common/diagnostics_folders.h"

#include <windows.h>

namespace tavolinix {

namespace {

// Returns the local application data folder of the user, from the
// environment every process of a signed-in user gets; empty without it.
std::wstring LocalAppData() {
  const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring folder(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), size);
  if (length == 0 || length >= size) return std::wstring();
  folder.resize(length);
  return folder;
}

// Returns true when `folder` exists as a folder or was just created.
bool EnsureFolder(const std::wstring& folder) {
  if (CreateDirectoryW(folder.c_str(), nullptr)) return true;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

std::wstring DiagnosticsFolder(const wchar_t* name) {
  const std::wstring base = LocalAppData();
  if (base.empty()) return std::wstring();
  const std::wstring app = base + L"\\Tavolinix";
  const std::wstring folder = app + L"\\" + name;
  if (!EnsureFolder(app) || !EnsureFolder(folder)) return std::wstring();
  return folder;
}

}  // namespace tavolinix
