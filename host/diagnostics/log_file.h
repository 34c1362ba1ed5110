// The host's log file: %LOCALAPPDATA%\Tavolinix\logs\tavolinix.log, shared by
// every Tavolinix process of the user, rotated by size.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Past this size the log is rotated when a process opens it or records a
// line: tavolinix.log becomes tavolinix.1.log, and so on.
inline constexpr std::uint64_t kLogRotationBytes = 1024 * 1024;
// tavolinix.log and tavolinix.1.log to tavolinix.4.log: at most about five
// times the rotation size on the till's disk.
inline constexpr int kLogFilesKept = 5;

class LogFile {
 public:
  LogFile() = default;
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens tavolinix.log in `folder` for appending (rotating first when it is
  // past the size) and records `firstRecord`; returns false, leaving the log
  // closed, on any failure. A read-only file or a full disk shows only on a
  // write: a log that cannot be written is no log.
  bool Open(const std::wstring& folder, const char* firstRecord);
  bool IsOpen() const { return static_cast<bool>(file); }

  // The handle, opened for appending only: every write lands at the end of
  // the file as one piece, whichever process writes, so lines of processes
  // sharing the log never tear or overwrite each other.
  HANDLE Handle() const { return file.Get(); }

  // Writes one record (text without its line end) as one whole line with
  // timestamp and process id; returns whether all of it was written. Uses no
  // heap: the crash handler records the dump's path with it.
  bool Record(const char* text) const;

  // Rotates when the file has passed the size; the handle stays valid and
  // from then on writes into the rotated file. Call it only where the heap is
  // sound (it allocates); a failure leaves everything as it is.
  void RotateIfFull();

 private:
  // Returns the path of the file kept in place `index` (0: tavolinix.log).
  std::wstring KeptFile(int index) const;
  // Shifts every kept file one place down, dropping the last.
  void Rotate() const;

  std::wstring folder;
  UniqueKernelHandle file;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_
