// IsPlainRelativeName: whether a line of the install's journal or file list
// names a file inside the install folder and nothing else.
//
// The recovery program runs as SYSTEM and renames what these lines name, so a
// line is accepted only as plain components separated by '\': no root, no
// drive or stream (':'), no "\\?\" or "\\.\" prefix, no "." or ".."
// component, no '/', and no DOS device name (CON, NUL, COM1, ...), which
// Windows resolves to the device in any folder.
#ifndef TAVOLINIX_SETUP_GUARD_RELATIVE_NAME_H_
#define TAVOLINIX_SETUP_GUARD_RELATIVE_NAME_H_

#include <string_view>

namespace tavolinix::setup_guard {

// Returns true when `name` is one or more plain components joined by '\'.
bool IsPlainRelativeName(std::wstring_view name);

}  // namespace tavolinix::setup_guard

#endif  // TAVOLINIX_SETUP_GUARD_RELATIVE_NAME_H_
