// MsiSession: what a custom action reads from and writes to the install it
// runs in. Lines logged here land in the package's log (msiexec /l*v).
#ifndef TAVOLINIX_MSI_ACTIONS_MSI_SESSION_H_
#define TAVOLINIX_MSI_ACTIONS_MSI_SESSION_H_

#include <windows.h>

#include <msiquery.h>

#include <string>
#include <vector>

namespace tavolinix::msi {

class MsiSession {
 public:
  explicit MsiSession(MSIHANDLE install) noexcept : install_(install) {}

  // Writes one line to the install's log, prefixed with the product's name.
  void Log(const std::wstring& text) const;

  // Returns the property's value, or an empty string when it is unset. A
  // deferred action can read only CustomActionData.
  std::wstring Property(const wchar_t* name) const;

  // Returns the fields of CustomActionData, split at '|' (a character no
  // Windows path or SID holds).
  std::vector<std::wstring> CustomActionFields() const;

 private:
  MSIHANDLE install_;
};

}  // namespace tavolinix::msi

#endif  // TAVOLINIX_MSI_ACTIONS_MSI_SESSION_H_
