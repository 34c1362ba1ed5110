// Text conversions and the command line, as start-up needs them.
#ifndef TAVOLINIX_HOST_ENTRY_TEXT_UTILS_H_
#define TAVOLINIX_HOST_ENTRY_TEXT_UTILS_H_

#include <string>
#include <vector>

namespace tavolinix {

// Returns the UTF-8 form of a NUL-terminated UTF-16 text; the empty string
// for null, for the empty text and for text that is not valid UTF-16 (an
// unpaired surrogate), never replacement characters.
std::string WideToUtf8(const wchar_t* text);

// Returns the arguments of `commandLine` after the program name, split by the
// rules of CommandLineToArgvW, each converted with WideToUtf8: an argument that
// cannot be converted stays in its place as an empty string. Empty when the
// line cannot be split.
std::vector<std::string> ArgumentsUtf8FromCommandLine(const wchar_t* commandLine);

// Returns the process's own arguments (GetCommandLineW) after the program name.
std::vector<std::string> CommandLineArgumentsUtf8();

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENTRY_TEXT_UTILS_H_
