#include "host/diagnostics/log_file.h"

#include "host/common/named_mutex_lock.h"
#include "host/diagnostics/log_line.h"

namespace tavolinix {

namespace {

// Serializes rotation among the processes that share the log, so that two
// launches past the size do not rotate twice.
constexpr wchar_t kRotationLockName[] = L"Tavolinix_LogRotation_{6A0D3C1E-5B7F-4E2A-9C8D-1F2E3A4B5C6D}";
// A rotation takes milliseconds; a lock held longer belongs to a stuck
// process, and the log goes on unrotated rather than wait for it.
constexpr DWORD kRotationLockWaitMs = 2000;
// Long enough for a path and a reason; longer records are cut.
constexpr std::size_t kMaxLineBytes = 1024;

UniqueKernelHandle OpenForAppending(const std::wstring& path) {
  // Someone made the log read-only: leave it so. Windows refuses the append
  // below for such a file anyway; Wine grants it, so say it here for both.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return UniqueKernelHandle();
  }
  // FILE_SHARE_DELETE lets another process rotate the file while this one
  // has it open; FILE_APPEND_DATA without FILE_WRITE_DATA makes every write
  // an append.
  return UniqueKernelHandle(NullIfInvalid(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
}

// Returns the size of the file at `path`, 0 when it cannot be read.
std::uint64_t SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

LogTime Now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return LogTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace

bool LogFile::Open(const std::wstring& logFolder, const char* firstRecord) {
  folder = logFolder;
  {
    NamedMutexLock lock(kRotationLockName);
    // An abandoned lock is a process that died mid-rotation: taken over.
    if (lock.TryAcquire(kRotationLockWaitMs) && SizeOf(KeptFile(0)) >= kLogRotationBytes) Rotate();
    file = OpenForAppending(KeptFile(0));
  }
  if (!file) return false;
  if (!Record(firstRecord)) {
    file.Reset();
    return false;
  }
  return true;
}

bool LogFile::Record(const char* text) const {
  if (!file) return false;
  char line[kMaxLineBytes];
  const std::size_t length = FormatLogLine(line, sizeof line, Now(), GetCurrentProcessId(), text);
  DWORD written = 0;
  return WriteFile(file.Get(), line, static_cast<DWORD>(length), &written, nullptr) && written == length;
}

void LogFile::RotateIfFull() {
  if (!file) return;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) < kLogRotationBytes) {
    return;
  }
  NamedMutexLock lock(kRotationLockName);
  // Another process may have rotated meanwhile: look at the name, not the handle.
  if (lock.TryAcquire(kRotationLockWaitMs) && SizeOf(KeptFile(0)) >= kLogRotationBytes) Rotate();
  UniqueKernelHandle fresh = OpenForAppending(KeptFile(0));
  // Without a fresh file this process goes on in the rotated one.
  if (fresh) file = std::move(fresh);
}

std::wstring LogFile::KeptFile(int index) const {
  return folder + L"\\tavolinix" + (index == 0 ? std::wstring() : L"." + std::to_wstring(index)) + L".log";
}

void LogFile::Rotate() const {
  // The oldest goes; a process still writing into it keeps its handle, and
  // its lines go with the file.
  (void)DeleteFileW(KeptFile(kLogFilesKept - 1).c_str());
  for (int index = kLogFilesKept - 2; index >= 0; --index) {
    // A missing file in the chain is fine: the next one moves on regardless.
    (void)MoveFileExW(KeptFile(index).c_str(), KeptFile(index + 1).c_str(), MOVEFILE_REPLACE_EXISTING);
  }
}

}  // namespace tavolinix
