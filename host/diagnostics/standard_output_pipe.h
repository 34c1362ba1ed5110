// StandardOutputPipe: the one handle that a process with a log gives to
// SetStdHandle, and the thread that carries what arrives through it into
// the log's current file.
#ifndef TAVOLINIX_HOST_DIAGNOSTICS_STANDARD_OUTPUT_PIPE_H_
#define TAVOLINIX_HOST_DIAGNOSTICS_STANDARD_OUTPUT_PIPE_H_

#include <windows.h>

#include <mutex>

#include "host/common/unique_handle.h"

namespace tavolinix {

// NOTE: a module may copy the value of a standard handle at any time (the
// engine's runtime does so when it resyncs), so that value must stay valid
// for the life of the process: closed, Windows hands it to the next object
// the process opens and the module's output lands there. A log that rotates
// cannot give the standard handles its file; they get the write end of this
// pipe instead, which is never closed, and the drain thread writes what
// arrives into whichever file the log has now. A rotation then re-points
// only the drain, and no output ever holds a file that rotated away.
// The drain thread waits in an overlapped read: no wake-ups while nothing is
// written.
class StandardOutputPipe {
 public:
  // Creates the pipe and starts its drain into a duplicate of `file`;
  // returns nullptr, with GetLastError telling why, when the pipe or the
  // thread cannot be made. The object
  // is never destroyed: the pipe outlives every static destructor, as the
  // standard handles must.
  static StandardOutputPipe* Start(HANDLE file);

  StandardOutputPipe(const StandardOutputPipe&) = delete;
  StandardOutputPipe& operator=(const StandardOutputPipe&) = delete;

  // The handle for SetStdHandle; valid until the process ends.
  HANDLE WriteEnd() const { return writeEnd.Get(); }

  // Drains into a duplicate of `file` of its own from now on; the previous
  // duplicate closes once no write uses it. Returns false, keeping the
  // previous file, when the duplicate cannot be made.
  bool Target(HANDLE file);

  // Returns true once everything written to the pipe before the call is in
  // the file, false when `boundMs` passed first (the drain is stuck in a
  // write to a file that does not take it).
  bool Flush(DWORD boundMs);

 private:
  StandardOutputPipe() = default;
  static DWORD WINAPI DrainThread(void* pipe);
  // Copies what arrives into the target until the pipe breaks; answers
  // flush requests between reads.
  void Drain();
  // Returns true when nothing written to the pipe waits for the drain.
  bool NothingWaiting() const;
  void WriteToTarget(const char* bytes, DWORD count);

  UniqueKernelHandle readEnd;
  UniqueKernelHandle writeEnd;
  // Signalled when the drain's pending read has completed (manual reset).
  UniqueKernelHandle readDone;
  // A flusher's request, and the drain's answer (both auto reset).
  UniqueKernelHandle flushRequested;
  UniqueKernelHandle flushed;
  // Serializes the drain's writes with Target.
  std::mutex targetLock;
  UniqueKernelHandle target;
  // What one read takes at most; a longer write arrives in several reads,
  // in order.
  static constexpr DWORD kChunkBytes = 16 * 1024;
  char chunk[kChunkBytes];
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_DIAGNOSTICS_STANDARD_OUTPUT_PIPE_H_
