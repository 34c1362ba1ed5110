/*
 * Walks a folder tree and flushes its files one at a time, each through a write handle of its own.
 * FlushFilesBeneath calls itself for subfolders and adds up their counts; the first failure ends
 * the whole walk with -1.
 */
#include "setup_guard/durable_files.h"

#include <windows.h>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {

bool FlushFile(const std::wstring& path) {
  const UniqueKernelHandle file(NullIfInvalid(
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  return file && FlushFileBuffers(file.Get());
}

int FlushFilesBeneath(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const UniqueFindHandle search(NullIfInvalid(FindFirstFileW((folder + L"\\*").c_str(), &found)));
  // An empty drive root has no "." entry and gives ERROR_FILE_NOT_FOUND, which counts as 0 files;
  // a missing folder gives another error and so -1.
  if (!search) return GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : -1;
  int flushed = 0;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
    const std::wstring path = folder + L"\\" + name;
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      const int beneath = FlushFilesBeneath(path);
      if (beneath < 0) return -1;
      flushed += beneath;
    } else {
      if (!FlushFile(path)) return -1;
      ++flushed;
    }
  } while (FindNextFileW(search.Get(), &found));
  return flushed;
}

}  // namespace tavolinix::setup_guard
