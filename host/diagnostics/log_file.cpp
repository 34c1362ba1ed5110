#include "host/diagnostics/log_file.h"

#include <string>
#include <utility>

#include "host/common/log_line.h"
#include "host/common/named_mutex_lock.h"

namespace tavolinix {

namespace {

// Serializes rotation among the processes that share the log, so that two
// launches past the size do not rotate twice.
constexpr wchar_t kRotationLockName[] = L"Tavolinix_LogRotation_{6A0D3C1E-5B7F-4E2A-9C8D-1F2E3A4B5C6D}";
// A launch that opens the log waits this long for another process's
// rotation: it takes milliseconds, and a lock held longer belongs to a stuck
// process, so the log goes on unrotated rather than wait for it. A running
// instance's check does not wait at all (kRotationLockNoWait): whoever holds
// the lock is rotating right now, and the check after it follows the result.
constexpr DWORD kRotationLockWaitMs = 2000;
constexpr DWORD kRotationLockNoWait = 0;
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

// Returns true when both handles refer to one file (volume and file index).
bool SameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  if (!GetFileInformationByHandle(first, &a) || !GetFileInformationByHandle(second, &b)) return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Returns the name of the file kept in place `index` (0: tavolinix.log).
std::string FileName(int index) {
  return "tavolinix" + (index == 0 ? std::string() : "." + std::to_string(index)) + ".log";
}

// Returns "error N: what Windows says of it", the text in UTF-8 like the
// rest of the log (Windows words it in the user's language).
std::string DescribeError(DWORD error) {
  wchar_t message[256];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                message, static_cast<DWORD>(sizeof message / sizeof message[0]), nullptr);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' || message[length - 1] == L' ')) {
    --length;
  }
  char utf8[sizeof message * 2];
  const int converted = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, message, static_cast<int>(length), utf8,
                                                         static_cast<int>(sizeof utf8), nullptr, nullptr)
                                   : 0;
  return "error " + std::to_string(error) +
         (converted > 0 ? ": " + std::string(utf8, static_cast<std::size_t>(converted)) : std::string());
}

LogTime Now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  return LogTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace

bool LogFile::Open(const std::wstring& logFolder, const char* firstRecord) {
  folder = logFolder;
  RotateSharedFileIfFull(kRotationLockWaitMs);
  file = OpenForAppending(KeptFile(0));
  if (!file) return false;
  if (!Record(firstRecord)) {
    file.Reset();
    return false;
  }
  if (unrecordedRefusal.error != 0) RecordRefusedRename(unrecordedRefusal);
  return true;
}

bool LogFile::Record(const char* text) const {
  if (!file) return false;
  char line[kMaxLineBytes];
  const std::size_t length = FormatLogLine(line, sizeof line, Now(), GetCurrentProcessId(), text);
  DWORD written = 0;
  return WriteFile(file.Get(), line, static_cast<DWORD>(length), &written, nullptr) && written == length;
}

UniqueKernelHandle LogFile::RotateIfFull() {
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file.Get(), &size) || static_cast<std::uint64_t>(size.QuadPart) < kLogRotationBytes) {
    return UniqueKernelHandle();
  }
  RotateSharedFileIfFull(kRotationLockNoWait);
  return TakeCurrentFile();
}

UniqueKernelHandle LogFile::FollowIfMoved() {
  if (!file) return UniqueKernelHandle();
  const UniqueKernelHandle named(NullIfInvalid(
      CreateFileW(KeptFile(0).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  // A missing tavolinix.log (rotated away, not made again yet) is followed
  // too: the reopen creates it.
  if (named && SameFile(named.Get(), file.Get())) return UniqueKernelHandle();
  return TakeCurrentFile();
}

std::wstring LogFile::KeptFile(int index) const {
  const std::string name = FileName(index);
  return folder + L"\\" + std::wstring(name.begin(), name.end());
}

void LogFile::RotateSharedFileIfFull(DWORD lockWaitMs) {
  NamedMutexLock lock(kRotationLockName);
  // Another process may have rotated meanwhile: look at the name, not the
  // handle. An abandoned lock is a process that died mid-rotation: taken over.
  if (!lock.TryAcquire(lockWaitMs) || SizeOf(KeptFile(0)) < kLogRotationBytes) return;
  const RefusedRename refusal = Rotate();
  if (refusal.error == 0) return;
  if (file) {
    RecordRefusedRename(refusal);
  } else {
    unrecordedRefusal = refusal;
  }
}

UniqueKernelHandle LogFile::TakeCurrentFile() {
  UniqueKernelHandle fresh = OpenForAppending(KeptFile(0));
  // Without a fresh file this process goes on in the one it has; the same
  // file (its rename was refused) is kept as it is.
  if (!fresh || SameFile(fresh.Get(), file.Get())) return UniqueKernelHandle();
  std::swap(fresh, file);
  return fresh;
}

void LogFile::RecordRefusedRename(RefusedRename refusal) {
  unrecordedRefusal = RefusedRename();
  if (refusalRecorded) return;
  refusalRecorded = true;
  const std::string text = "log rotation: " + FileName(refusal.from) + " could not be renamed to " +
                           FileName(refusal.from + 1) + " (" + DescribeError(refusal.error) +
                           "); no kept file is replaced, and tavolinix.log grows past " +
                           std::to_string(kLogRotationBytes / 1024) + " KiB until the name is free";
  (void)Record(text.c_str());
}

LogFile::RefusedRename LogFile::Rotate() const {
  // Only the files below the first free place move: a free place left by an
  // earlier, refused rotation is filled before the oldest file is given up.
  int top = 1;
  while (top < kLogFilesKept - 1 && GetFileAttributesW(KeptFile(top).c_str()) != INVALID_FILE_ATTRIBUTES) ++top;
  // The oldest goes when every place is taken. NOTE: a file that another
  // process still holds open (sharing deletion) keeps its name until it is
  // closed, on Wine and with Windows' classic delete semantics: the rename
  // into that name below is then refused, and the chain stops there.
  if (top == kLogFilesKept - 1) (void)DeleteFileW(KeptFile(top).c_str());
  for (int index = top - 1; index >= 0; --index) {
    if (MoveFileExW(KeptFile(index).c_str(), KeptFile(index + 1).c_str(), MOVEFILE_REPLACE_EXISTING)) continue;
    const DWORD error = GetLastError();
    // A file missing from the chain (tavolinix.log between its move and
    // its next open) leaves nothing to move.
    if (error == ERROR_FILE_NOT_FOUND) continue;
    // Stopped here: moving the younger files on would replace this one.
    return RefusedRename{error, index};
  }
  return RefusedRename();
}

}  // namespace tavolinix
