#include "host/diagnostics/host_log.h"

#include <utility>

#include "host/diagnostics/diagnostics_folders.h"
#include "host/diagnostics/output_redirect.h"

namespace tavolinix {

bool OutputGoesNowhere(bool hasConsole) { return !hasConsole && !StandardErrorIsUsable(); }

void HostLog::Open(bool engineRuns, const std::string& firstRecord) {
  const std::wstring folder = DiagnosticsFolder(L"logs");
  if (folder.empty() || !file.Open(folder, firstRecord.c_str())) return;
  resyncEngine = engineRuns;
  RedirectStandardOutputTo(file.Handle(), resyncEngine);
}

void HostLog::Record(const std::string& text) {
  if (!file.IsOpen()) return;
  RepointOutputs(file.RotateIfFull());
  // A record that cannot be written is lost; the host runs on regardless.
  (void)file.Record(text.c_str());
}

void HostLog::KeepOutputBounded() {
  if (!file.IsOpen()) return;
  UniqueKernelHandle replaced = file.RotateIfFull();
  if (!replaced) replaced = file.FollowIfMoved();
  RepointOutputs(std::move(replaced));
}

void HostLog::RepointOutputs(UniqueKernelHandle replaced) {
  if (!replaced) return;
  RedirectStandardOutputTo(file.Handle(), resyncEngine);
  // `replaced` closes here, once nothing holds its value.
}

}  // namespace tavolinix
