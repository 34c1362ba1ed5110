#include "host/sound/module_path.h"

namespace tavolinix {

namespace {

// The longest path Windows can name (extended-length form), with its NUL.
constexpr DWORD kLongestPathUnits = 32768;

}  // namespace

std::wstring ModuleFilePath(HMODULE module) {
  // NOTE: GetModuleFileNameW does not fail on a short buffer: it truncates the
  // path and returns the buffer size. An install under a deep folder has a
  // path longer than MAX_PATH, so the buffer grows until the path fits.
  for (DWORD capacity = MAX_PATH;; capacity *= 2) {
    std::wstring buffer(capacity, L'\0');
    const DWORD length = GetModuleFileNameW(module, buffer.data(), capacity);
    if (length == 0) return std::wstring();
    if (length < capacity) {
      buffer.resize(length);
      return buffer;
    }
    if (capacity >= kLongestPathUnits) return std::wstring();
  }
}

}  // namespace tavolinix
