#include "msi_actions/protected_folder.h"

#include <aclapi.h>
#include <sddl.h>

namespace tavolinix::msi {
namespace {

using UniqueSecurityDescriptor = UniqueHandle<PSECURITY_DESCRIPTOR, &LocalFree>;

// NT SERVICE\TrustedInstaller, which owns what Windows itself installs.
constexpr wchar_t kTrustedInstallerSid[] =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Opens the folder itself, never what a reparse point names, for reading
// and changing its list. No delete sharing: while the handle is open nobody
// can rename or replace the folder.
UniqueKernelHandle OpenWithoutFollowing(const std::wstring& path) {
  return UniqueKernelHandle(NullIfInvalid(CreateFileW(
      path.c_str(), READ_CONTROL | WRITE_DAC | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return L"an unreadable SID";
  std::wstring result(text);
  (void)LocalFree(text);
  return result;
}

bool IsAllowedOwner(PSID owner, const std::wstring& installingUserSid) {
  if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) {
    return true;
  }
  const std::wstring text = SidText(owner);
  return text == kTrustedInstallerSid || (!installingUserSid.empty() && text == installingUserSid);
}

// Returns why the opened object may not be used as our folder, or an
// empty string when it may.
std::wstring FaultOf(HANDLE folder, const std::wstring& installingUserSid) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(folder, &information)) {
    return L"its attributes cannot be read (error " + std::to_wstring(GetLastError()) + L")";
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return L"it is a reparse point (a junction or a link)";
  }
  if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return L"it is not a folder";
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD read = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                     nullptr, nullptr, nullptr, &descriptor);
  const UniqueSecurityDescriptor ownerDescriptor(descriptor);
  if (read != ERROR_SUCCESS) return L"its owner cannot be read (error " + std::to_wstring(read) + L")";
  if (!IsAllowedOwner(owner, installingUserSid)) return L"it is owned by " + SidText(owner);
  return {};
}

// A name next to `path` that no other run reuses.
std::wstring AsideName(const std::wstring& path) {
  return path + L".set-aside-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64());
}

std::wstring DaclText(HANDLE folder) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return L"(unreadable)";
  }
  const UniqueSecurityDescriptor owned(descriptor);
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"(unreadable)";
  }
  std::wstring result(text);
  (void)LocalFree(text);
  return result;
}

// Puts the protected list on the open folder and logs it with what Windows
// reads back.
bool ApplyProtectedList(HANDLE folder, const std::wstring& path, PSECURITY_DESCRIPTOR protectedList,
                        const MsiSession& session) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  (void)GetSecurityDescriptorDacl(protectedList, &present, &dacl, &defaulted);
  const DWORD result = SetSecurityInfo(folder, SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, dacl, nullptr);
  session.Log(path + L": access list " + kProtectedFolderSddl + L" applied (result " +
              std::to_wstring(result) + L"), reads back as " + DaclText(folder) + L".");
  return result == ERROR_SUCCESS;
}

}  // namespace

UniqueKernelHandle ProtectFolder(const std::wstring& path, const std::wstring& installingUserSid,
                                 const MsiSession& session) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    session.Log(L"The protected access list cannot be built (error " +
                std::to_wstring(GetLastError()) + L").");
    return {};
  }
  const UniqueSecurityDescriptor protectedList(descriptor);

  UniqueKernelHandle folder = OpenWithoutFollowing(path);
  if (folder) {
    const std::wstring fault = FaultOf(folder.Get(), installingUserSid);
    if (!fault.empty()) {
      folder.Reset();
      const std::wstring aside = AsideName(path);
      // MoveFileExW renames a reparse point itself, not what it names.
      if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) {
        session.Log(path + L" cannot be used: " + fault + L"; it cannot be set aside (error " +
                    std::to_wstring(GetLastError()) + L").");
        return {};
      }
      session.Log(path + L" cannot be used: " + fault + L"; set aside as " + aside + L".");
    }
  }
  if (!folder) {
    // Made with the protected list from the start: no moment in which the
    // folder carries what it would inherit.
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), protectedList.Get(), FALSE};
    if (!CreateDirectoryW(path.c_str(), &attributes)) {
      session.Log(path + L" cannot be made (error " + std::to_wstring(GetLastError()) + L").");
      return {};
    }
    folder = OpenWithoutFollowing(path);
    // Someone may have slipped something in between the rename and here.
    const std::wstring fault = folder ? FaultOf(folder.Get(), installingUserSid)
                                      : L"it cannot be opened (error " + std::to_wstring(GetLastError()) + L")";
    if (!fault.empty()) {
      session.Log(path + L" was made, but " + fault + L".");
      return {};
    }
  }
  if (!ApplyProtectedList(folder.Get(), path, protectedList.Get(), session)) return {};
  return folder;
}

}  // namespace tavolinix::msi
