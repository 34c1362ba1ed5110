/*
 * Turns the process's UTF-16 command line into UTF-8 arguments: the line is split first, then each
 * piece is measured, converted and copied into a string of its own.
 */
#include "host/entry/text_utils.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>

#include "host/common/unique_handle.h"

namespace tavolinix {

std::string WideToUtf8(const wchar_t* text) {
  if (text == nullptr) return std::string();
  // Sizing pass: -1 makes the count include the terminating NUL.
  const int sizeWithNul =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  // For "é" the sizing pass gives 3, so the target is 2; empty text gives 0 and invalid text -1,
  // and both return early.
  const int target = sizeWithNul - 1;
  const int inputLength = static_cast<int>(std::wcslen(text));
  if (target <= 0) return std::string();

  std::string utf8(static_cast<size_t>(target), '\0');
  // The explicit input length leaves out the NUL, so the output fills exactly the target bytes.
  const int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, inputLength,
                                          utf8.data(), target, nullptr, nullptr);
  if (written == 0) return std::string();
  return utf8;
}

std::vector<std::string> ArgumentsUtf8FromCommandLine(const wchar_t* commandLine) {
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(commandLine, &count);
  if (argv == nullptr) return {};
  // The pointers and their strings share one allocation, which must last until the loop has
  // converted them.
  const UniqueLocalMemory argvOwner(reinterpret_cast<HLOCAL>(argv));

  std::vector<std::string> arguments;
  // Index 0 is the program name, which the application never sees.
  for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(argv[i]));
  return arguments;
}

std::vector<std::string> CommandLineArgumentsUtf8() {
  return ArgumentsUtf8FromCommandLine(GetCommandLineW());
}

}  // namespace tavolinix
