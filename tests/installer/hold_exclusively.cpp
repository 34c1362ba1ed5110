// hold_exclusively.exe PATH MARKER: opens PATH with no sharing at all, as a backup
// agent or a scanner might hold a file, writes MARKER once it holds it and
// keeps it until it is ended. The installer tests make a journal unreadable
// with it.
#include <windows.h>

#include "host/common/unique_handle.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const tavolinix::UniqueKernelHandle held(tavolinix::NullIfInvalid(
      CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!held) return 1;
  const tavolinix::UniqueKernelHandle marker(tavolinix::NullIfInvalid(CreateFileW(
      argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!marker) return 1;
  // Held until the test ends this process.
  Sleep(INFINITE);
  return 0;
}
