#include "setup_guard/relative_name.h"

#include <array>
#include <cwctype>

namespace tavolinix::setup_guard {
namespace {

constexpr std::array<std::wstring_view, 6> kDeviceNames = {L"CON", L"PRN", L"AUX", L"NUL",
                                                            L"CONIN$", L"CONOUT$"};

bool EqualsIgnoringCase(std::wstring_view left, std::wstring_view right) {
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (std::towupper(left[i]) != std::towupper(right[i])) return false;
  }
  return true;
}

// NOTE: Windows takes a device name with any extension ("nul.txt", "COM1.log")
// and with trailing spaces or dots as the device itself.
bool IsDeviceName(std::wstring_view component) {
  std::wstring_view stem = component.substr(0, component.find(L'.'));
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  for (std::wstring_view device : kDeviceNames) {
    if (EqualsIgnoringCase(stem, device)) return true;
  }
  // COM1-COM9 and LPT1-LPT9; Windows also takes the superscript digits.
  if (stem.size() == 4 && (EqualsIgnoringCase(stem.substr(0, 3), L"COM") ||
                           EqualsIgnoringCase(stem.substr(0, 3), L"LPT"))) {
    const wchar_t digit = stem[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' ||
           digit == L'\u00b3';
  }
  return false;
}

bool IsPlainComponent(std::wstring_view component) {
  if (component.empty() || component == L"." || component == L"..") return false;
  // Windows drops trailing dots and spaces: "..." and ". " name the parent
  // or the folder itself.
  if (component.back() == L'.' || component.back() == L' ') return false;
  for (wchar_t c : component) {
    if (c < 0x20 || c == L':' || c == L'/' || c == L'*' || c == L'?' || c == L'"' || c == L'<' ||
        c == L'>' || c == L'|') {
      return false;
    }
  }
  return !IsDeviceName(component);
}

}  // namespace

bool IsPlainRelativeName(std::wstring_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find(L'\\', start);
    if (!IsPlainComponent(name.substr(start, end - start))) return false;
    if (end == std::wstring_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace tavolinix::setup_guard
