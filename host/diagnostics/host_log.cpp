#include "host/diagnostics/host_log.h"

#include "host/diagnostics/diagnostics_folders.h"
#include "host/diagnostics/output_redirect.h"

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

}  // namespace tavolinix
