// LaunchBundle: what the engine starts the application from.
#ifndef TAVOLINIX_HOST_ENGINE_LAUNCH_BUNDLE_H_
#define TAVOLINIX_HOST_ENGINE_LAUNCH_BUNDLE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace tavolinix {

// A plain value: copied into the host window, moved around freely. The paths
// stay exactly as built from the directory (relative, unnormalised); the
// engine library resolves them.
struct LaunchBundle {
  // Creates the three paths under `directory`, every other field empty or 0.
  // Each suffix brings its own backslash, so a directory that already ends in
  // one gives a doubled separator.
  explicit LaunchBundle(const std::wstring& directory);

  std::wstring assetDirectory;
  std::wstring icuDataFile;
  std::wstring aotLibraryFile;
  std::string entrypoint;
  std::vector<std::string> entrypointArguments;
  std::int32_t engineSetting1 = 0;
  std::int32_t engineSetting2 = 0;
};

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_ENGINE_LAUNCH_BUNDLE_H_
