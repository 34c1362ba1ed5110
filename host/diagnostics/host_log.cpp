#include "host/diagnostics/host_log.h"

#include <windows.h>

#include <vector>

#include "host/diagnostics/diagnostics_folders.h"
#include "host/diagnostics/output_redirect.h"
#include "host/entry/text_utils.h"

namespace tavolinix {

bool OutputGoesNowhere(bool hasConsole) { return !hasConsole && !StandardErrorIsUsable(); }

void HostLog::Open(bool engineRuns, const std::string& firstRecord) {
  const std::wstring folder = DiagnosticsFolder(L"logs");
  if (folder.empty() || !file.Open(folder, firstRecord.c_str())) return;
  RedirectStandardOutputTo(file.Handle(), engineRuns);
}

void HostLog::Record(const std::string& text) {
  if (!file.IsOpen()) return;
  file.RotateIfFull();
  // A record that cannot be written is lost; the host runs on regardless.
  (void)file.Record(text.c_str());
}

std::string ExecutableProductVersion() {
  HMODULE self = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
  const HGLOBAL loaded = found != nullptr ? LoadResource(self, found) : nullptr;
  const void* block = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (block == nullptr) return "?";
  // NOTE: VerQueryValueW needs a writable copy of the block, not the
  // resource itself.
  const auto* bytes = static_cast<const unsigned char*>(block);
  std::vector<unsigned char> copy(bytes, bytes + SizeofResource(self, found));
  wchar_t* version = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(copy.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                      reinterpret_cast<void**>(&version), &length) ||
      length == 0) {
    return "?";
  }
  return WideToUtf8(version);
}

}  // namespace tavolinix
