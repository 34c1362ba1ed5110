#include "host/sound/sound_player.h"

#include <windows.h>

#include <climits>

#include "host/sound/asset_path.h"
#include "host/sound/mci_commands.h"
#include "host/sound/sound_player_platform.h"

namespace tavolinix {

std::int32_t SoundAliasCounter = 0;

namespace {

// Returns the UTF-16 form of UTF-8 `text`; empty for text that is not valid
// UTF-8, which then names no file inside the assets folder.
std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty() || text.size() > static_cast<std::string::size_type>(INT_MAX)) {
    return std::wstring();
  }
  const int textLength = static_cast<int>(text.size());
  const int wideLength =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), textLength, nullptr, 0);
  if (wideLength <= 0) return std::wstring();
  std::wstring wide(static_cast<std::wstring::size_type>(wideLength), L'\0');
  const int written = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), textLength,
                                          wide.data(), wideLength);
  if (written != wideLength) return std::wstring();
  return wide;
}

}  // namespace

bool PlaySoundAsset(const std::string& assetPath) {
  return PlaySoundAsset(assetPath, SystemSoundPlayerPlatform());
}

bool PlaySoundAsset(const std::string& assetPath, const SoundPlayerPlatform& platform) {
  // The path is pasted unescaped into a quoted MCI argument, so it is checked
  // before anything is read, counted or sent.
  if (!IsAssetPathInsideAssets(assetPath)) return false;

  // Without the executable's path there is no assets folder to read from: a
  // guess would play a file from wherever it pointed.
  const std::wstring executablePath = platform.readExecutablePath();
  if (executablePath.empty()) return true;
  const std::wstring filePath = SoundFilePath(executablePath, Utf8ToWide(assetPath));

  // Closing the previous alias stops its sound if it still plays; it fails
  // harmlessly when that alias never opened.
  if (SoundAliasCounter > 0) (void)platform.sendCommand(CloseCommand(SoundAliasCounter));
  // The alias number is spent whatever the opens return, so no number is used
  // twice in a process.
  ++SoundAliasCounter;
  const std::wstring alias = SoundAlias(SoundAliasCounter);

  // The MPEG video device plays most formats; the untyped open lets MCI pick
  // the device by extension for the files it refuses (wave files under Wine).
  if (platform.sendCommand(TypedOpenCommand(filePath, alias)) != 0 &&
      platform.sendCommand(UntypedOpenCommand(filePath, alias)) != 0) {
    return true;  // No device takes the file: nothing to play, nothing to report.
  }
  (void)platform.sendCommand(PlayCommand(alias));  // A sound that does not start is not reported.
  return true;
}

void CloseNewestSound() { CloseNewestSound(SystemSoundPlayerPlatform()); }

void CloseNewestSound(const SoundPlayerPlatform& platform) {
  // Ignored: an alias that is closed already or never opened fails harmlessly.
  if (SoundAliasCounter > 0) (void)platform.sendCommand(CloseCommand(SoundAliasCounter));
}

}  // namespace tavolinix
