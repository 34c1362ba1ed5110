#include "setup_guard/per_machine_folder.h"

#include <windows.h>

#include "setup_guard/checked_entry.h"
#include "setup_guard/protected_list.h"

namespace tavolinix::setup_guard {
namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;

void Report(std::wstring& report, const std::wstring& sentence) {
  if (!report.empty()) report += L" ";
  report += sentence;
}

// Renames the faulty entry aside and says so. Whether its name is free
// afterwards is for the caller to find out: a folder held open without
// delete sharing cannot be renamed, and Wine renames the target of a Unix
// symbolic link rather than the link (Windows renames a junction itself).
void SetAsideFaulty(const std::wstring& path, EntryFault fault, std::wstring& report) {
  const std::wstring aside = SetAside(path);
  if (aside.empty()) {
    Report(report, path + L" is " + DescribeFault(fault) + L" and could not be set aside (error " +
                       std::to_wstring(GetLastError()) + L").");
    return;
  }
  Report(report, path + L" was " + DescribeFault(fault) + L": set aside as " + aside + L".");
}

bool CreateProtectedFolder(const std::wstring& folder) {
  const UniqueSecurityDescriptor descriptor = SecurityDescriptorOf(kProtectedFolderSddl);
  if (!descriptor) return false;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.Get(), FALSE};
  return CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
}

EntryRequest FolderRequest(const std::wstring& folder, const std::wstring& expectedFinal) {
  EntryRequest request;
  request.path = folder;
  request.expectedFinalPath = expectedFinal;
  request.kind = EntryKind::kFolder;
  request.access = WRITE_DAC | WRITE_OWNER;
  return request;
}

}  // namespace

bool EnsureProtectedFolder(const std::wstring& folder, std::wstring& usable, std::wstring& report) {
  const std::wstring expectedFinal = ExpectedFinalPath(folder);
  if (expectedFinal.empty()) {
    Report(report, L"The folder above " + folder + L" cannot be opened.");
    return false;
  }
  if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    CheckedEntry existing = OpenChecked(FolderRequest(folder, expectedFinal));
    EntryFault fault = existing.fault;
    if (fault == EntryFault::kNone) {
      const DWORD result = ApplyProtectedList(existing.handle.Get(), true);
      if (result == ERROR_SUCCESS) {
        usable = folder;
        return true;
      }
      Report(report, L"Could not put the protected list on " + folder + L" (error " +
                         std::to_wstring(result) + L").");
      fault = EntryFault::kForeignOwner;
    }
    existing.handle.Reset();
    SetAsideFaulty(folder, fault, report);
  }
  usable = folder;
  if (!CreateProtectedFolder(usable)) {
    usable = folder + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount64());
    if (!CreateProtectedFolder(usable)) {
      Report(report, L"Could not create " + usable + L" (error " +
                         std::to_wstring(GetLastError()) + L").");
      return false;
    }
    Report(report, folder + L" is still taken: this run uses the fresh folder " + usable + L".");
  }
  // Checked once more: only a parent without the protected list would let
  // another account take the name between the creation and now.
  const CheckedEntry made = OpenChecked(FolderRequest(usable, ExpectedFinalPath(usable)));
  if (made.fault != EntryFault::kNone) {
    Report(report, L"The new folder " + usable + L" is " + DescribeFault(made.fault) + L".");
    return false;
  }
  return true;
}

bool AppendToProtectedFile(const std::wstring& folder, const std::wstring& name,
                           const std::wstring& text, std::wstring& report) {
  const std::wstring folderFinal = FinalPathOfFolder(folder);
  if (folderFinal.empty()) return false;
  EntryRequest request;
  request.path = folder + L"\\" + name;
  request.expectedFinalPath = folderFinal + L"\\" + name;
  request.kind = EntryKind::kFile;
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write lands at the
  // current end, also with several runs appending at once.
  request.access = FILE_APPEND_DATA | SYNCHRONIZE;
  request.disposition = OPEN_ALWAYS;
  CheckedEntry file = OpenChecked(request);
  if (file.fault != EntryFault::kNone && file.fault != EntryFault::kCannotOpen) {
    SetAsideFaulty(request.path, file.fault, report);
    // CREATE_NEW: if the name is still taken, nothing is opened.
    request.disposition = CREATE_NEW;
    file = OpenChecked(request);
  }
  if (file.fault != EntryFault::kNone) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.handle.Get(), &size)) return false;
  const std::wstring bytes = size.QuadPart == 0 ? kByteOrderMark + text : text;
  const DWORD byteCount = static_cast<DWORD>(bytes.size() * sizeof(wchar_t));
  DWORD written = 0;
  return WriteFile(file.handle.Get(), bytes.data(), byteCount, &written, nullptr) &&
         written == byteCount;
}

}  // namespace tavolinix::setup_guard
