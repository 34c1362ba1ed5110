// Where the application bundle's three entries are, and whether they are there.
#ifndef TAVOLINIX_STANDINS_ENGINE_BUNDLE_PATHS_H_
#define TAVOLINIX_STANDINS_ENGINE_BUNDLE_PATHS_H_

#include <string>

namespace standin {

struct BundlePaths {
  std::wstring assets;  // a folder
  std::wstring icu;     // a file
  std::wstring aot;     // a file
};

// Returns `path` unchanged when it is absolute (drive or UNC) or rooted, else
// joined to `folder`. An empty path stays empty, so it never names the folder.
std::wstring ResolveAgainst(const std::wstring& folder, const std::wstring& path);

// Returns the folder of the running executable (not of this library, and not
// the working directory, which a shortcut or a second launch may set anywhere).
std::wstring ExecutableFolder();

// Returns `paths` with each entry resolved against the executable's folder.
BundlePaths ResolveBundle(const wchar_t* assets, const wchar_t* icu, const wchar_t* aot);

// Returns true when the assets folder is a directory and the ICU file and the
// application library are regular files (a folder where a file belongs does
// not count).
bool IsCompleteBundle(const BundlePaths& paths);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_BUNDLE_PATHS_H_
