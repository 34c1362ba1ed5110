// Reading a module's file path without the MAX_PATH limit.
#ifndef TAVOLINIX_HOST_SOUND_MODULE_PATH_H_
#define TAVOLINIX_HOST_SOUND_MODULE_PATH_H_

#include <windows.h>

#include <string>

namespace tavolinix {

// Returns the full path of `module` (null: the executable), however long;
// empty when it cannot be read.
std::wstring ModuleFilePath(HMODULE module);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_MODULE_PATH_H_
