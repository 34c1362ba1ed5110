#include "host/sound/asset_path.h"

#include <array>

namespace tavolinix {

namespace {

// Windows takes both slashes as separators, so both delimit segments.
constexpr std::string_view kSeparators = "/\\";

// A double quote would close the quoted path in the MCI command; a colon
// names a drive or a stream.
constexpr std::string_view kForbiddenCharacters = "\":";

// What Windows strips from the end of a name before it looks the name up.
constexpr std::string_view kStrippedTrailers = ". ";

// The DOS device names that Windows resolves in any folder. COM and LPT take
// one digit, the superscripts ¹ ² ³ (UTF-8) included.
constexpr std::array<std::string_view, 4> kPlainDeviceNames = {"CON", "PRN", "AUX", "NUL"};
constexpr std::array<std::string_view, 2> kNumberedDevicePrefixes = {"COM", "LPT"};
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"\xC2\xB9", "\xC2\xB2",
                                                                "\xC2\xB3"};

bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upperCase) {
  if (text.size() != upperCase.size()) return false;
  for (std::string_view::size_type i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != upperCase[i]) return false;
  }
  return true;
}

std::string_view WithoutTrailing(std::string_view text, std::string_view characters) {
  const std::string_view::size_type last = text.find_last_not_of(characters);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool IsDeviceDigit(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') return true;
  for (std::string_view superscript : kSuperscriptDigits) {
    if (text == superscript) return true;
  }
  return false;
}

// NOTE: Windows opens a device, not a file, for a name such as "COM1.wav" or
// "nul .mp3" in any folder: what counts is the part before the first dot,
// without trailing dots and blanks. Opening the serial port of a receipt
// printer or a cash drawer blocks the thread that opened it.
bool IsReservedDeviceName(std::string_view segment) {
  const std::string_view name = WithoutTrailing(segment, kStrippedTrailers);
  const std::string_view base = WithoutTrailing(name.substr(0, name.find('.')), " ");
  for (std::string_view device : kPlainDeviceNames) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  for (std::string_view prefix : kNumberedDevicePrefixes) {
    if (base.size() > prefix.size() &&
        EqualsIgnoringAsciiCase(base.substr(0, prefix.size()), prefix) &&
        IsDeviceDigit(base.substr(prefix.size()))) {
      return true;
    }
  }
  return false;
}

// Returns true when some segment, split at either slash, is refused by `refuse`.
template <typename Predicate>
bool AnySegment(std::string_view path, Predicate refuse) {
  for (;;) {
    const std::string_view::size_type end = path.find_first_of(kSeparators);
    if (refuse(path.substr(0, end))) return true;
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

bool IsParentSegment(std::string_view segment) { return segment == ".."; }

}  // namespace

bool IsAssetPathInsideAssets(std::string_view assetPath) {
  if (assetPath.find_first_of(kForbiddenCharacters) != std::string_view::npos) return false;
  if (!assetPath.empty() && kSeparators.find(assetPath.front()) != std::string_view::npos) {
    return false;
  }
  return !AnySegment(assetPath, IsParentSegment) && !AnySegment(assetPath, IsReservedDeviceName);
}

}  // namespace tavolinix
