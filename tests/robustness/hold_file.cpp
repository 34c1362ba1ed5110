// hold_file.exe PATH MARKER: holds PATH open as a log viewer may (reading,
// sharing read and write but not delete, so that nobody can rename it), says
// so by creating MARKER, and lets go once MARKER is deleted (at most after
// two minutes, so that a failed harness leaves nothing behind). Exit code 0
// when it held the file, 1 when it could not open it.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const HANDLE held = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE marker = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker != INVALID_HANDLE_VALUE) (void)CloseHandle(marker);
  constexpr DWORD kPollMs = 50;
  constexpr DWORD kLongestHoldMs = 120000;
  for (DWORD waited = 0; waited < kLongestHoldMs && GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES;
       waited += kPollMs) {
    Sleep(kPollMs);
  }
  (void)CloseHandle(held);
  return 0;
}
