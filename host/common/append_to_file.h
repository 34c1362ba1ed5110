// AppendToFile: one whole write at the end of a file that other processes
// may be appending to at the same time.
//
// NOTE: not fopen("ab"): MSVC's /WX build refuses it (C4996), and its
// replacement _wfopen_s opens without sharing, so a second process appending
// to the same file would fail. The C runtimes also append by seeking to the
// end and then writing, which two processes can interleave. A handle with
// FILE_APPEND_DATA but no FILE_WRITE_DATA makes the system put every write at
// the current end, and no C runtime is involved, so the UCRT and msvcrt
// builds behave the same.
#ifndef TAVOLINIX_HOST_COMMON_APPEND_TO_FILE_H_
#define TAVOLINIX_HOST_COMMON_APPEND_TO_FILE_H_

#include <windows.h>

#include <string>

#include "host/common/unique_handle.h"

namespace tavolinix {

// Appends `bytes` to the file at `path`, creating it if needed. Returns false
// when the file cannot be opened or the write is short.
inline bool AppendToFile(const std::wstring& path, const std::string& bytes) {
  const UniqueKernelHandle file(NullIfInvalid(
      CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_APPEND_TO_FILE_H_
