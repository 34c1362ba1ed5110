// The check that keeps a "playSound" asset path inside the assets folder.
//
// Portable (no Win32): built for Windows into the sound player and for Linux
// into the sanitizer tests.
#ifndef TAVOLINIX_HOST_SOUND_ASSET_PATH_H_
#define TAVOLINIX_HOST_SOUND_ASSET_PATH_H_

#include <string_view>

namespace tavolinix {

// Returns true when the UTF-8 `assetPath` can be pasted between the double
// quotes of an MCI open command under the assets folder without ending the
// quoted path or leaving the folder: no double quote, no colon (drive letters,
// alternate data streams), no leading `/` or `\` (rooted and UNC paths), no
// `..` segment, and no segment that Windows opens as a device (CON, PRN, AUX,
// NUL, COM0-COM9, LPT0-LPT9 and COM/LPT with a superscript 1, 2 or 3, in any
// letter case, with any extension, trailing dots and blanks stripped as
// Windows strips them). Segments are split at both `/` and `\`. Blanks and
// the empty path are accepted.
bool IsAssetPathInsideAssets(std::string_view assetPath);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_ASSET_PATH_H_
