#include "host/common/program_start.h"

#include <vector>

namespace tavolinix {

UniqueKernelHandle StartProgramByFullPath(const std::wstring& executable, DWORD& error) {
  // CreateProcessW may write into the command line: a buffer of its own.
  const std::wstring quoted = L"\"" + executable + L"\"";
  std::vector<wchar_t> commandLine(quoted.begin(), quoted.end());
  commandLine.push_back(L'\0');
  // NOTE: without STARTF_USESTDHANDLES a child without a console of its own
  // gets its starter's standard handles (Windows copies their values, Wine
  // passes the handles on): a restart then wrote its output, its log records
  // included, into whatever its watchdog had been given, such as the pipe
  // of the instance that started it, long gone. With null handles and no
  // console the started program meets what the shell gives it: output that
  // goes nowhere, so it keeps its own log.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION started{};
  // NOTE: lpApplicationName names the file exactly: without it CreateProcessW
  // parses the command line and may run another program from a path with
  // spaces ("C:\Program.exe"). Nothing is inherited, so that the started
  // program never keeps a file or the single-instance lock of its starter
  // alive.
  if (!CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                      nullptr, &startup, &started)) {
    error = GetLastError();
    return UniqueKernelHandle();
  }
  const UniqueKernelHandle thread(started.hThread);
  return UniqueKernelHandle(started.hProcess);
}

}  // namespace tavolinix
