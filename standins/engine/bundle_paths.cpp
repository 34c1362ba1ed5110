/*
 * Turns the three bundle paths given by the caller into full paths beside the running executable
 * and tests whether they exist in the right form. ResolveBundle finds the executable's folder once
 * and joins each entry to it; IsCompleteBundle then queries the file system, so its answer holds
 * for that moment only.
 */
#include "standins/engine/bundle_paths.h"

#include <windows.h>

namespace standin {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Returns the attributes of `path`, or INVALID_FILE_ATTRIBUTES when it is
// empty or names nothing.
DWORD AttributesOf(const std::wstring& path) {
  return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = AttributesOf(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included; without the first test a
  // missing path would pass for a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsRegularFile(const std::wstring& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring ResolveAgainst(const std::wstring& folder, const std::wstring& path) {
  if (path.empty()) return path;
  const bool rooted = IsSeparator(path[0]);
  const bool hasDrive = path.size() >= 2 && path[1] == L':';
  if (rooted || hasDrive || folder.empty()) return path;
  // Avoids a doubled separator: both "C:\App" and "C:\App\" with "data" give "C:\App\data".
  return IsSeparator(folder.back()) ? folder + path : folder + L'\\' + path;
}

std::wstring ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    // On success the length leaves out the terminating null and so is below the buffer size; a
    // truncated result fills the buffer and returns exactly its size.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Truncated: a longer path than the buffer; try again with more room.
    path.resize(path.size() * 2);
  }
  const size_t separator = path.find_last_of(L"\\/");
  // The separator is dropped: "C:\app.exe" gives "C:", and ResolveAgainst puts the backslash back.
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

BundlePaths ResolveBundle(const wchar_t* assets, const wchar_t* icu, const wchar_t* aot) {
  const std::wstring folder = ExecutableFolder();
  auto resolve = [&folder](const wchar_t* path) {
    // A wstring must not be built from a null pointer, so null is treated as empty, stays empty,
    // and then fails IsCompleteBundle.
    return ResolveAgainst(folder, path != nullptr ? path : L"");
  };
  return BundlePaths{resolve(assets), resolve(icu), resolve(aot)};
}

bool IsCompleteBundle(const BundlePaths& paths) {
  return IsDirectory(paths.assets) && IsRegularFile(paths.icu) && IsRegularFile(paths.aot);
}

}  // namespace standin
