#include "tools/shell_start.h"

#include <windows.h>

namespace tavolinix {

namespace {

// Returns `argument` quoted for CommandLineToArgvW where it needs it.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::wstring ShellCommandLine(int count, const wchar_t* const* arguments) {
  std::wstring commandLine;
  for (int i = 0; i < count; ++i) commandLine += (i > 0 ? L" " : L"") + Quoted(arguments[i]);
  return commandLine;
}

UniqueKernelHandle StartAsShellDoes(const wchar_t* program, std::wstring commandLine) {
  // NOTE: with STARTF_USESTDHANDLES the child gets exactly these handles, here
  // none; without it, it would inherit the caller's. The flag wants
  // inheritance on, though nothing is inheritable. DETACHED_PROCESS: no
  // console either, as under Explorer.
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr,
                      &startup, &process)) {
    return UniqueKernelHandle();
  }
  const UniqueKernelHandle thread(process.hThread);
  return UniqueKernelHandle(process.hProcess);
}

}  // namespace tavolinix
