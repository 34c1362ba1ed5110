/*
 * Moves the files of an install folder that its list does not name into a quarantine folder,
 * keeping their relative paths. QuarantineUnlisted gathers the names to keep from the list, the
 * list's own name and the request, all folded to one case. A Quarantiner then walks the tree,
 * skips what is kept and moves each other file, stopping at the first failed move. Names are
 * compared as paths relative to the install folder, so list lines and kept names must be written
 * that way, with backslashes.
 */
#include "setup_guard/quarantine.h"

#include <windows.h>

#include <set>

#include "host/common/unique_handle.h"

namespace tavolinix::setup_guard {
namespace {

// Folds case as NTFS compares names (ordinal, case-insensitive).
std::wstring Folded(std::wstring name) {
  if (!name.empty()) {
    (void)CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  }
  return name;
}

// Reads the list: UTF-16LE, one name a line, an optional byte-order mark.
// Returns false when the file exists but cannot be read.
bool ReadList(const std::wstring& path, std::set<std::wstring>& names) {
  const UniqueKernelHandle file(NullIfInvalid(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
  // A missing list counts as an empty one, so every file not otherwise kept is then moved. Other
  // errors fail, and nothing is moved.
  if (!file) return GetLastError() == ERROR_FILE_NOT_FOUND;
  LARGE_INTEGER size{};
  // The 16 MiB limit bounds the allocation and keeps the byte count well within the DWORD that
  // ReadFile takes.
  if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart > 16 * 1024 * 1024) return false;
  // Whole characters only: a 7-byte file gives 3 characters, and the odd last byte is not read.
  std::wstring text(static_cast<size_t>(size.QuadPart) / sizeof(wchar_t), L'\0');
  DWORD read = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!ReadFile(file.Get(), text.data(), bytes, &read, nullptr) || read != bytes) return false;
  size_t start = !text.empty() && text[0] == 0xFEFF ? 1 : 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    std::wstring line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == L'\r' || line.back() == L'\n')) line.pop_back();
    if (!line.empty()) names.insert(Folded(line));
    // Steps over the newline. For "a\r\nb" the first line ends at 2 and gives "a"; the next starts
    // at 3, ends at 4 and gives "b"; start is then 5, past the size, and the loop ends.
    start = end + 1;
  }
  return true;
}

class Quarantiner {
 public:
  Quarantiner(const QuarantineRequest& request, std::set<std::wstring> kept, std::wstring& report)
      : request_(request), kept_(std::move(kept)), report_(report) {}

  // Walks `relative` (empty: the folder itself). Returns false on a failure.
  bool Walk(const std::wstring& relative) {
    const std::wstring base = relative.empty() ? request_.folder : request_.folder + L"\\" + relative;
    WIN32_FIND_DATAW found{};
    const UniqueFindHandle search(NullIfInvalid(FindFirstFileW((base + L"\\*").c_str(), &found)));
    if (!search) return true;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
      // A kept folder is skipped with everything beneath it. The walk makes no exception of its
      // own for the quarantine folder, so a caller that puts it beneath `folder` has to cover it
      // in `kept`, or the walk can enter it and move its files again.
      if (kept_.count(Folded(path)) != 0) continue;
      // Links were refused before this runs; a folder is walked, not moved.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        if (!Walk(path)) return false;
        continue;
      }
      // Files moved before a failure stay in quarantine; nothing is rolled back.
      if (!Move(path)) return false;
    } while (FindNextFileW(search.Get(), &found));
    return true;
  }

  int moved() const { return moved_; }

 private:
  bool Move(const std::wstring& path) {
    std::wstring target = request_.quarantine + L"\\" + path;
    // A name already taken, say by an earlier `x.dll`, becomes `x.dll.<pid>-<tick>`, so the
    // earlier file is kept.
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
      target += L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(GetTickCount64());
    }
    if (!CreateParents(target)) return false;
    const std::wstring source = request_.folder + L"\\" + path;
    // With no flags the move neither replaces an existing target nor falls back to copying across
    // volumes.
    if (!MoveFileExW(source.c_str(), target.c_str(), 0)) {
      report_ += L" Could not move " + source + L" into quarantine (error " +
                 std::to_wstring(GetLastError()) + L").";
      return false;
    }
    report_ += L" Quarantined " + source + L" (not installed by Tavolinix) as " + target + L".";
    ++moved_;
    return true;
  }

  // Recurses upward until an ancestor exists, then creates folders on the way back down. For
  // `q\a\b.dll` with `q` missing, `q` is created before `q\a`. A folder that appears between the
  // check and the creation is accepted.
  static bool CreateParents(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    if (slash == std::wstring::npos) return true;
    const std::wstring parent = path.substr(0, slash);
    if (GetFileAttributesW(parent.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return CreateParents(parent) &&
           (CreateDirectoryW(parent.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  }

  // Request and report are held by reference, so both must outlive this object.
  const QuarantineRequest& request_;
  const std::set<std::wstring> kept_;
  std::wstring& report_;
  int moved_ = 0;
};

}  // namespace

int QuarantineUnlisted(const QuarantineRequest& request, std::wstring& report) {
  std::set<std::wstring> kept;
  if (!ReadList(request.folder + L"\\" + request.listName, kept)) {
    report += L" Could not read " + request.folder + L"\\" + request.listName + L".";
    return -1;
  }
  // The list need not name itself; without this entry it would be quarantined as well.
  kept.insert(Folded(request.listName));
  for (const std::wstring& name : request.kept) kept.insert(Folded(name));
  Quarantiner quarantiner(request, std::move(kept), report);
  return quarantiner.Walk(L"") ? quarantiner.moved() : -1;
}

bool HasEntries(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const UniqueFindHandle search(NullIfInvalid(FindFirstFileW((folder + L"\\*").c_str(), &found)));
  if (!search) return false;
  do {
    // Windows lists these two entries even in an empty folder, so they do not count as content.
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") return true;
  } while (FindNextFileW(search.Get(), &found));
  return false;
}

}  // namespace tavolinix::setup_guard
