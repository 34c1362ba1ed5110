// The host's log file: %LOCALAPPDATA%\Tavolinix\logs\tavolinix.log, shared by
// every Tavolinix process of the user, rotated by size.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_

#include <windows.h>

#include <cstdint>
#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Past this size the log is rotated when a process opens it or a running
// instance checks it: tavolinix.log becomes tavolinix.1.log, and so on.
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

  // Rotates when the file has passed the size, as a launch does, and goes on
  // in a fresh tavolinix.log. Never waits for the processes' rotation lock:
  // when another process holds it, the file is left as it is (that process
  // rotates it; FollowIfMoved then follows). Returns the handle it replaced
  // (null when it kept its file): the caller points every output that
  // copied the old handle at Handle() before it lets the old one close. Call
  // it only where the heap is sound (it allocates); a failure leaves
  // everything as it is.
  UniqueKernelHandle RotateIfFull();

  // Reopens tavolinix.log when the handle no longer refers to it (another
  // launch rotated it away: its file IDs differ). Returns the replaced
  // handle, as RotateIfFull does.
  UniqueKernelHandle FollowIfMoved();

 private:
  // Returns the path of the file kept in place `index` (0: tavolinix.log).
  std::wstring KeptFile(int index) const;
  // A rename the rotation was refused: of the file in place `from` to the
  // next place, with the error Windows gave (0: none was refused).
  struct RefusedRename {
    DWORD error = 0;
    int from = 0;
  };
  // Shifts the kept files one place down, dropping the oldest when every
  // place is taken, and stops at the first refused rename, so that no kept
  // file is ever replaced by a younger one; returns that refusal.
  RefusedRename Rotate() const;
  // Rotates under the processes' shared lock when tavolinix.log is (still)
  // past the size, waiting at most `lockWaitMs` for the lock.
  void RotateSharedFileIfFull(DWORD lockWaitMs);
  // Opens tavolinix.log and takes it in place of the current handle, unless
  // it is the same file; returns the replaced handle.
  UniqueKernelHandle TakeCurrentFile();
  // Records a refused rename, once per process: support sees why the log
  // grew past its size.
  void RecordRefusedRename(RefusedRename refusal);

  std::wstring folder;
  UniqueKernelHandle file;
  // A refused rename not recorded yet (the log was not open).
  RefusedRename unrecordedRefusal;
  bool refusalRecorded = false;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_LOG_FILE_H_
