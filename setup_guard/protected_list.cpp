/*
 * Builds security descriptors from SDDL text, puts their owner and list on an open file or folder,
 * and reads them back as SDDL. Writing and comparing both start from SecurityDescriptorOf, so what
 * is applied to a folder and what is later expected of it come from the same constant. Everything
 * works on a handle the caller opened, not on a path, so a rename in between cannot redirect it to
 * another object.
 */
#include "setup_guard/protected_list.h"

#include <aclapi.h>
#include <sddl.h>

namespace tavolinix::setup_guard {
namespace {

// Owner and list travel together: SDDL made from only one of them would not equal text made from
// both.
constexpr SECURITY_INFORMATION kOwnerAndList =
    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            kOwnerAndList, &text, nullptr)) {
    return {};
  }
  // Frees the buffer the conversion allocated, but only after the return value has been copied
  // from it.
  const UniqueLocalMemory owned(text);
  return text;
}

}  // namespace

UniqueSecurityDescriptor SecurityDescriptorOf(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return UniqueSecurityDescriptor();
  }
  return UniqueSecurityDescriptor(descriptor);
}

DWORD ApplyProtectedList(HANDLE handle, bool isFolder) {
  const UniqueSecurityDescriptor descriptor =
      SecurityDescriptorOf(isFolder ? kProtectedFolderSddl : kProtectedFileSddl);
  if (!descriptor) return GetLastError();
  PSID owner = nullptr;
  PACL list = nullptr;
  BOOL defaulted = FALSE;
  BOOL present = FALSE;
  // `owner` and `list` point into `descriptor`, which must therefore live until SetSecurityInfo
  // has returned.
  if (!GetSecurityDescriptorOwner(descriptor.Get(), &owner, &defaulted) ||
      !GetSecurityDescriptorDacl(descriptor.Get(), &present, &list, &defaulted)) {
    return GetLastError();
  }
  // PROTECTED_DACL_SECURITY_INFORMATION drops whatever the parent passes
  // down; the entries beneath a folder are set one by one by the caller.
  return SetSecurityInfo(handle, SE_FILE_OBJECT,
                         kOwnerAndList | PROTECTED_DACL_SECURITY_INFORMATION, owner, nullptr,
                         list, nullptr);
}

std::wstring ReadOwnerAndList(HANDLE handle) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, kOwnerAndList, nullptr, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const UniqueSecurityDescriptor owned(descriptor);
  return SddlOf(descriptor);
}

bool HasProtectedFolderList(HANDLE handle) {
  // Compared in Windows' own spelling of the expected list, so that aliases
  // and the order of the flags read alike.
  const UniqueSecurityDescriptor expected = SecurityDescriptorOf(kProtectedFolderSddl);
  if (!expected) return false;
  const std::wstring actual = ReadOwnerAndList(handle);
  // The emptiness test comes first because a failed read and a failed conversion both give an
  // empty string, and two failures must not count as a match.
  return !actual.empty() && actual == SddlOf(expected.Get());
}

}  // namespace tavolinix::setup_guard
