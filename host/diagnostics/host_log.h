// The host's log on a till: where standard output and error go when nothing
// else would show them, and the host's own few records (start, the
// single-instance decision, a failed start, the exit code, a crash dump).
// Never a record per message or per frame, and never argument text: links
// carry order data.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_

#include <string>

#include "host/diagnostics/log_file.h"
#include "host/diagnostics/standard_output_pipe.h"

namespace tavolinix {

class HostLog {
 public:
  HostLog() = default;
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Opens the log, recording `firstRecord`, and points standard output and
  // error at it. The C++ streams write their lines straight into the file.
  // With `engineRuns` (the running instance, whose log rotates under it)
  // the standard handles and the C streams get the pipe, the engine's
  // runtime too; otherwise (a launch that ends without starting, which
  // never rotates) a duplicate of the file that is never closed. Call it
  // only when OutputGoesNowhere, once per process. A log that cannot be
  // created or written leaves the process exactly as without one.
  void Open(bool engineRuns, const std::string& firstRecord);

  bool IsOpen() const { return file.IsOpen(); }
  const LogFile& File() const { return file; }

  // Records one line; nothing without a log. Costs one write: the size is
  // kept in bounds by KeepOutputBounded, not here.
  void Record(const std::string& text);

  // Keeps the running instance's output bounded: rotates the log when it is
  // past the size (unless another process is rotating it right now: the
  // next call does it), or follows tavolinix.log when another launch rotated
  // this process's file away, and points every output at the new file
  // before the old handle closes. Nothing without a log. Call it from time
  // to time on the thread that opened the log (LogCheckTimer), in the
  // running instance only: nothing in a log opened without `engineRuns`.
  void KeepOutputBounded();

  // Returns once what was written to the standard handles so far is in the
  // file, or after `boundMs`; true without a log or without the pipe.
  bool FlushStandardOutput(DWORD boundMs);

 private:
  LogFile file;
  // Where the standard handles point for the rest of the process; null
  // without a log, without `engineRuns`, or when the pipe could not be made.
  StandardOutputPipe* standardOutput = nullptr;
  // Whether the standard handles hold a duplicate of `file` (a log opened
  // without `engineRuns`), which must then never rotate away.
  bool standardHandlesHoldTheFile = false;
};

// Returns true when the process has neither a console nor a usable standard
// error: a till started from the Start menu, a shortcut or autostart. With a
// console, or with standard error going to a file or a pipe, no log is kept.
bool OutputGoesNowhere(bool hasConsole);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_
