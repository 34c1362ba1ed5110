#include "msi_actions/msi_session.h"

#include <msi.h>

namespace tavolinix::msi {
namespace {

// Closes an MSI record; the result is of no use once the record is done with.
struct RecordCloser {
  MSIHANDLE record;
  ~RecordCloser() { (void)MsiCloseHandle(record); }
};

}  // namespace

void MsiSession::Log(const std::wstring& text) const {
  RecordCloser line{MsiCreateRecord(0)};
  if (line.record == 0) return;
  const std::wstring prefixed = L"Tavolinix: " + text;
  (void)MsiRecordSetStringW(line.record, 0, prefixed.c_str());
  // An info message goes to the log only, never to a dialog; what the
  // installer does with it cannot change the action's outcome.
  (void)MsiProcessMessage(install_, INSTALLMESSAGE_INFO, line.record);
}

std::wstring MsiSession::Property(const wchar_t* name) const {
  DWORD length = 0;
  wchar_t empty[1] = L"";
  // NOTE: a first call with a too-small buffer returns ERROR_MORE_DATA and
  // the length without the terminating null.
  if (MsiGetPropertyW(install_, name, empty, &length) != ERROR_MORE_DATA) return {};
  std::wstring value(length + 1, L'\0');
  length = static_cast<DWORD>(value.size());
  if (MsiGetPropertyW(install_, name, value.data(), &length) != ERROR_SUCCESS) return {};
  value.resize(length);
  return value;
}

std::vector<std::wstring> MsiSession::CustomActionFields() const {
  const std::wstring data = Property(L"CustomActionData");
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = data.find(L'|', start);
    fields.push_back(data.substr(start, bar - start));
    if (bar == std::wstring::npos) return fields;
    start = bar + 1;
  }
}

}  // namespace tavolinix::msi
