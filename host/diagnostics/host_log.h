// The host's log on a till: where standard output and error go when nothing
// else would show them, and the host's own few records (start, the
// single-instance decision, a failed start, the exit code, a crash dump).
// Never a record per message or per frame, and never argument text: links
// carry order data.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_

#include <string>

#include "host/diagnostics/log_file.h"

namespace tavolinix {

class HostLog {
 public:
  HostLog() = default;
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Opens the log, recording `firstRecord`, and points standard output and
  // error at it, the engine's too when `engineRuns`. Call it only when
  // OutputGoesNowhere. A log that cannot be created or written leaves the
  // process exactly as without one.
  void Open(bool engineRuns, const std::string& firstRecord);

  bool IsOpen() const { return file.IsOpen(); }
  const LogFile& File() const { return file; }

  // Records one line, rotating first when the log is full; nothing without
  // a log.
  void Record(const std::string& text);

  // Keeps the running instance's output bounded: rotates the log when it is
  // past the size (as a launch does), or follows tavolinix.log when another
  // launch rotated this process's file away, and points every output at the
  // new file before the old handle closes. Nothing without a log. Call it
  // from time to time on the thread that opened the log (LogCheckTimer).
  void KeepOutputBounded();

 private:
  // Points the outputs at the current file, then lets `replaced` close;
  // nothing when it is null.
  void RepointOutputs(UniqueKernelHandle replaced);

  LogFile file;
  // Whether the engine runs in this process, and so is resynced with every
  // redirection.
  bool resyncEngine = false;
};

// Returns true when the process has neither a console nor a usable standard
// error: a till started from the Start menu, a shortcut or autostart. With a
// console, or with standard error going to a file or a pipe, no log is kept.
bool OutputGoesNowhere(bool hasConsole);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_HOST_LOG_H_
