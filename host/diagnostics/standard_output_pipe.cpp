#include "host/diagnostics/standard_output_pipe.h"

#include <atomic>
#include <string>
#include <utility>

namespace tavolinix {

namespace {

// What the pipe holds before a writer waits for the drain.
constexpr DWORD kPipeBufferBytes = 64 * 1024;

// Returns a pipe name no other pipe of this or another process has: the
// process id and a count, so that tests may start several in one process.
std::wstring UniquePipeName() {
  static std::atomic<unsigned> started{0};
  return L"\\\\.\\pipe\\Tavolinix_StandardOutput_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
         std::to_wstring(started.fetch_add(1));
}

UniqueKernelHandle NewEvent(bool manualReset) {
  return UniqueKernelHandle(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr));
}

UniqueKernelHandle Duplicate(HANDLE file) {
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return UniqueKernelHandle();
  }
  return UniqueKernelHandle(duplicate);
}

}  // namespace

StandardOutputPipe* StandardOutputPipe::Start(HANDLE file) {
  // NOTE: a named pipe, not CreatePipe: only a named pipe's read end can be
  // overlapped, which lets the drain hear a flush request while it waits.
  // FILE_FLAG_FIRST_PIPE_INSTANCE and one instance: no other process can
  // have made the name first or connect after this process's writer.
  const std::wstring name = UniquePipeName();
  auto* pipe = new StandardOutputPipe();
  pipe->readEnd.Reset(NullIfInvalid(CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeBufferBytes, 0,
      nullptr)));
  if (pipe->readEnd) {
    pipe->writeEnd.Reset(
        NullIfInvalid(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
  }
  pipe->readDone = NewEvent(/*manualReset=*/true);
  pipe->flushRequested = NewEvent(/*manualReset=*/false);
  pipe->flushed = NewEvent(/*manualReset=*/false);
  pipe->target = Duplicate(file);
  // The thread runs until the process ends; nothing ever waits for it.
  const bool made = pipe->writeEnd && pipe->readDone && pipe->flushRequested && pipe->flushed && pipe->target &&
                    UniqueKernelHandle(CreateThread(nullptr, 0, &DrainThread, pipe, 0, nullptr));
  if (made) return pipe;
  const DWORD error = GetLastError();
  delete pipe;
  SetLastError(error);  // for the caller's record of why
  return nullptr;
}

bool StandardOutputPipe::Target(HANDLE file) {
  UniqueKernelHandle duplicate = Duplicate(file);
  if (!duplicate) return false;
  const std::lock_guard<std::mutex> held(targetLock);
  target = std::move(duplicate);
  return true;
}

bool StandardOutputPipe::Flush(DWORD boundMs) {
  (void)SetEvent(flushRequested.Get());  // cannot fail on a live event of our own
  return WaitForSingleObject(flushed.Get(), boundMs) == WAIT_OBJECT_0;
}

DWORD WINAPI StandardOutputPipe::DrainThread(void* pipe) {
  static_cast<StandardOutputPipe*>(pipe)->Drain();
  return 0;
}

void StandardOutputPipe::Drain() {
  bool flushWanted = false;
  for (;;) {
    // ReadFile resets readDone as it starts the read.
    OVERLAPPED read{};
    read.hEvent = readDone.Get();
    if (!ReadFile(readEnd.Get(), chunk, sizeof chunk, nullptr, &read) && GetLastError() != ERROR_IO_PENDING) {
      return;  // the pipe broke: the write end is never closed, so this is no log to keep
    }
    const HANDLE events[] = {readDone.Get(), flushRequested.Get()};
    for (;;) {
      if (flushWanted && NothingWaiting()) {
        flushWanted = false;
        (void)SetEvent(flushed.Get());
      }
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
      flushWanted = true;
    }
    // Waits when the wait above failed: `read` must not leave this frame
    // while the system may still write into it.
    DWORD count = 0;
    if (!GetOverlappedResult(readEnd.Get(), &read, &count, TRUE)) return;
    WriteToTarget(chunk, count);
  }
}

bool StandardOutputPipe::NothingWaiting() const {
  // In this order: a byte written before the flush request is in the pipe,
  // or has completed the pending read (which stays signalled), or is in the
  // file already; it only ever moves from the first place to the second.
  DWORD waiting = 0;
  if (!PeekNamedPipe(readEnd.Get(), nullptr, 0, nullptr, &waiting, nullptr) || waiting != 0) return false;
  return WaitForSingleObject(readDone.Get(), 0) != WAIT_OBJECT_0;
}

void StandardOutputPipe::WriteToTarget(const char* bytes, DWORD count) {
  const std::lock_guard<std::mutex> held(targetLock);
  DWORD written = 0;
  // What the file does not take is lost, as a direct write's would be.
  (void)WriteFile(target.Get(), bytes, count, &written, nullptr);
}

}  // namespace tavolinix
