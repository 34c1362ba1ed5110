// The access list of the named objects an instance and its watchdog share
// (the crash channel's memory and events, the "hung or restarting" event):
// the same as the single-instance lock's, with full rights for the user.
#ifndef TAVOLINIX_HOST_COMMON_USER_OBJECT_SECURITY_H_
#define TAVOLINIX_HOST_COMMON_USER_OBJECT_SECURITY_H_

#include <windows.h>
#include <sddl.h>

#include <string>

#include "host/common/unique_handle.h"
#include "host/common/user_mutex.h"

namespace tavolinix {

// Security attributes granting SYSTEM, Administrators and the calling
// process's user full rights, and nobody else any. Attributes() is null when
// the list could not be built: the object then gets the token's default
// list, which grants the same user.
class UserObjectSecurity {
 public:
  UserObjectSecurity() {
    const std::wstring sid = user_mutex_detail::UserSidText();
    if (sid.empty()) return;
    const std::wstring sddl = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made, nullptr)) return;
    descriptor.Reset(made);
    attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), made, FALSE};
  }
  UserObjectSecurity(const UserObjectSecurity&) = delete;
  UserObjectSecurity& operator=(const UserObjectSecurity&) = delete;

  SECURITY_ATTRIBUTES* Attributes() { return descriptor ? &attributes : nullptr; }

 private:
  UniqueLocalMemory descriptor;
  SECURITY_ATTRIBUTES attributes{};
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_COMMON_USER_OBJECT_SECURITY_H_
