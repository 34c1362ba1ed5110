// hold_in_use.exe exclusive|map PATH MARKER: keeps PATH in use as another
// program would, creates MARKER once it does, and keeps it until it is
// ended. The installer tests use it:
//   exclusive  opened with no sharing at all, as a backup agent or scanner
//              may hold a file: it can be neither read nor renamed;
//   map        mapped as an image, as a program that loaded a library: it
//              can be renamed but not deleted.
#include <windows.h>

#include <cwchar>

#include "host/common/unique_handle.h"

namespace {

using tavolinix::NullIfInvalid;
using tavolinix::UniqueKernelHandle;
using tavolinix::UniqueModule;

bool CreateMarker(const wchar_t* path) {
  const UniqueKernelHandle marker(NullIfInvalid(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  return static_cast<bool>(marker);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  UniqueKernelHandle held;
  UniqueModule mapped;
  if (std::wcscmp(argv[1], L"exclusive") == 0) {
    held.Reset(NullIfInvalid(CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)));
    if (!held) return 1;
  } else if (std::wcscmp(argv[1], L"map") == 0) {
    // No DllMain runs: the library is only mapped, as the loader maps it.
    mapped.Reset(LoadLibraryExW(argv[2], nullptr, DONT_RESOLVE_DLL_REFERENCES));
    if (!mapped) return 1;
  } else {
    return 2;
  }
  if (!CreateMarker(argv[3])) return 1;
  // In use until the test ends this process.
  Sleep(INFINITE);
  return 0;
}
