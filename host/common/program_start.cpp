#include "host/common/program_start.h"

#include <vector>

namespace tavolinix {

UniqueKernelHandle StartProgramByFullPath(const std::wstring& executable, DWORD& error) {
  // CreateProcessW may write into the command line: a buffer of its own.
  const std::wstring quoted = L"\"" + executable + L"\"";
  std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
  commandLine.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  // NOTE: lpApplicationName names the file exactly: without it CreateProcessW
  // parses the command line and may run another program from a path with
  // spaces ("C:\Program.exe"). Nothing is inherited, so that the started
  // program never keeps a file or the single-instance lock of its starter
  // alive.
  if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    error = GetLastError();
    return UniqueKernelHandle();
  }
  const UniqueKernelHandle thread(started.hThread);
  return UniqueKernelHandle(started.hProcess);
}

}  // namespace tavolinix
