#include "host/sound/asset_path.h"

namespace tavolinix {

namespace {

// Windows takes both slashes as separators, so both delimit segments.
constexpr std::string_view kSeparators = "/\\";

// A double quote would close the quoted path in the MCI command; a colon
// names a drive or a stream.
constexpr std::string_view kForbiddenCharacters = "\":";

bool HasParentSegment(std::string_view path) {
  for (;;) {
    const std::string_view::size_type end = path.find_first_of(kSeparators);
    if (path.substr(0, end) == "..") return true;
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

}  // namespace

bool IsAssetPathInsideAssets(std::string_view assetPath) {
  if (assetPath.find_first_of(kForbiddenCharacters) != std::string_view::npos) return false;
  if (!assetPath.empty() && kSeparators.find(assetPath.front()) != std::string_view::npos) {
    return false;
  }
  return !HasParentSegment(assetPath);
}

}  // namespace tavolinix
