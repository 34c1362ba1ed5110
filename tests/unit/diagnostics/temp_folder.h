// A fresh folder under the temporary folder, deleted with its files at the
// end, and reading a file there whole.
#ifndef TAVOLINIX_TESTS_UNIT_DIAGNOSTICS_TEMP_FOLDER_H_
#define TAVOLINIX_TESTS_UNIT_DIAGNOSTICS_TEMP_FOLDER_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Returns the bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::wstring& path) {
  const UniqueKernelHandle file(NullIfInvalid(CreateFileW(path.c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                          nullptr, OPEN_EXISTING, 0, nullptr)));
  std::string text;
  char buffer[65536];
  DWORD read = 0;
  while (file && ReadFile(file.Get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

class TempFolder {
 public:
  explicit TempFolder(const wchar_t* name) {
    wchar_t base[MAX_PATH];
    (void)GetTempPathW(MAX_PATH, base);
    path = std::wstring(base) + name + std::to_wstring(GetCurrentProcessId());
    Clear();
    (void)CreateDirectoryW(path.c_str(), nullptr);
  }
  ~TempFolder() {
    Clear();
    (void)RemoveDirectoryW(path.c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::wstring File(const wchar_t* name) const { return path + L"\\" + name; }
  const std::wstring& Path() const { return path; }

 private:
  void Clear() const {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      (void)DeleteFileW((path + L"\\" + found.cFileName).c_str());  // "." and ".." fail harmlessly
    } while (FindNextFileW(search, &found));
    (void)FindClose(search);
  }

  std::wstring path;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_TESTS_UNIT_DIAGNOSTICS_TEMP_FOLDER_H_
