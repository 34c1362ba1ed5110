#include "host/diagnostics/host_log.h"

#include <cstdlib>
#include <string>

#include "host/common/diagnostics_folders.h"
#include "host/diagnostics/crash_dump_writer.h"
#include "host/diagnostics/output_redirect.h"

namespace tavolinix {

namespace {

// How long the exit waits for the drain to write what is still in the pipe;
// a drain stuck in a write to a full disk must not hold the exit.
constexpr DWORD kExitFlushBoundMs = 2000;

// The pipe flushed at exit; an exit handler gets no parameter of ours.
StandardOutputPipe* pipeFlushedAtExit = nullptr;

void FlushStandardOutputAtExit() {
  if (pipeFlushedAtExit != nullptr) (void)pipeFlushedAtExit->Flush(kExitFlushBoundMs);
}

// Returns a duplicate of `file` that is never closed (null on failure): a
// standard handle must stay valid for the life of the process.
HANDLE DuplicateForTheProcessLife(HANDLE file) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  return duplicate;
}

}  // namespace

bool OutputGoesNowhere(bool hasConsole) { return !hasConsole && !StandardErrorIsUsable(); }

void HostLog::Open(bool engineRuns, const std::string& firstRecord) {
  const std::wstring folder = DiagnosticsFolder(L"logs");
  if (folder.empty() || !file.Open(folder, firstRecord.c_str())) return;
  PointLineBuffersAt(file.Handle());
  if (!engineRuns) {
    // A launch that ends without starting never rotates its file (only the
    // running instance checks it), so the standard handles get a duplicate
    // of it that is never closed: no pipe and no thread on the handoff's
    // fast path.
    const HANDLE standardFile = DuplicateForTheProcessLife(file.Handle());
    // Without it the standard handles stay where they went: nowhere.
    if (standardFile != nullptr) PointStandardOutputAt(standardFile, /*resyncEngine=*/false);
    standardHandlesHoldTheFile = true;
    return;
  }
  standardOutput = StandardOutputPipe::Start(file.Handle());
  if (standardOutput == nullptr) {
    (void)file.Record(("log: the standard handles' pipe could not be made (error " +
                       std::to_string(GetLastError()) +
                       "); what the engine and the plugins write to standard output or error is not kept")
                          .c_str());
    return;
  }
  PointStandardOutputAt(standardOutput->WriteEnd(), /*resyncEngine=*/true);
  pipeFlushedAtExit = standardOutput;
  static const bool flushedAtExit = std::atexit(&FlushStandardOutputAtExit) == 0;
  (void)flushedAtExit;  // without it output of the last moments may be lost
}

void HostLog::Record(const std::string& text) {
  // A record that cannot be written is lost; the host runs on regardless.
  if (file.IsOpen()) (void)file.Record(text.c_str());
}

void HostLog::KeepOutputBounded() {
  // The standard handles hold this very file: it stays.
  if (!file.IsOpen() || standardHandlesHoldTheFile) return;
  UniqueKernelHandle replaced = file.RotateIfFull();
  if (!replaced) replaced = file.FollowIfMoved();
  if (!replaced) return;
  PointLineBuffersAt(file.Handle());
  // Without a duplicate of the new file the drain goes on in the old one,
  // which it holds a handle of its own to: nothing is lost.
  if (standardOutput != nullptr) (void)standardOutput->Target(file.Handle());
  FollowLogForCrashes(file.Handle());
  // `replaced` closes here: no output writes through it any more.
}

bool HostLog::FlushStandardOutput(DWORD boundMs) {
  return standardOutput == nullptr || standardOutput->Flush(boundMs);
}

}  // namespace tavolinix
