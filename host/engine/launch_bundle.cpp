/*
 * Builds the bundle's paths by appending fixed names.
 */
#include "host/engine/launch_bundle.h"

namespace tavolinix {

// An empty directory gives "\app.so", rooted at the current drive.
LaunchBundle::LaunchBundle(const std::wstring& directory)
    : assetDirectory(directory + L"\\flutter_assets"),
      icuDataFile(directory + L"\\icudtl.dat"),
      aotLibraryFile(directory + L"\\app.so") {}

}  // namespace tavolinix
