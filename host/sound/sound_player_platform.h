// The seam of the sound player: what it takes from the system, replaceable so
// that a test can record the exact MCI texts and choose each result, or hand
// in an executable path that no real install has. The product always runs on
// SystemSoundPlayerPlatform().
#ifndef TAVOLINIX_HOST_SOUND_SOUND_PLAYER_PLATFORM_H_
#define TAVOLINIX_HOST_SOUND_SOUND_PLAYER_PLATFORM_H_

#include <windows.h>
#include <mmsystem.h>

#include <functional>
#include <string>

namespace tavolinix {

struct SoundPlayerPlatform {
  // Sends one MCI command string, asking for no return text and naming no
  // callback window; returns 0 on success, an MCI error code otherwise.
  std::function<MCIERROR(const std::wstring& command)> sendCommand;
  // Returns the executable's full path; empty when it cannot be read.
  std::function<std::wstring()> readExecutablePath;
};

// Returns the real platform: mciSendStringW and the executable's path read
// without the MAX_PATH limit.
SoundPlayerPlatform SystemSoundPlayerPlatform();

// PlaySoundAsset, sending through `platform`.
bool PlaySoundAsset(const std::string& assetPath, const SoundPlayerPlatform& platform);

// CloseNewestSound, sending through `platform`.
void CloseNewestSound(const SoundPlayerPlatform& platform);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_SOUND_PLAYER_PLATFORM_H_
