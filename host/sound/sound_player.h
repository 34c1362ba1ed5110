// The sound player: plays an asset sound file of the application bundle
// through MCI string commands, one sound at a time.
#ifndef TAVOLINIX_HOST_SOUND_SOUND_PLAYER_H_
#define TAVOLINIX_HOST_SOUND_SOUND_PLAYER_H_

#include <cstdint>
#include <string>

namespace tavolinix {

// Plays data\flutter_assets\assets\<assetPath> beside the executable, cutting off the previous sound.
// Returns false, sending nothing, when the path is refused (the channel answers INVALID_ARG); true otherwise, whatever MCI did.
bool PlaySoundAsset(const std::string& assetPath);   // assetPath is UTF-8

// Closes the newest sound's MCI device, stopping it if it still plays; sends
// nothing before the first sound. The window calls it as it goes: the MPEG
// video device is built on COM objects of the window thread's apartment and
// must not outlive it. Closing again, or an alias that never opened, fails
// without effect.
void CloseNewestSound();

// The number of the last MCI alias handed out ("Snd<n>"); 0 before the first
// sound. Process-wide and only grows, so an alias is never reused; plain state
// because the player runs only on the window's thread.
extern std::int32_t SoundAliasCounter;

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_SOUND_PLAYER_H_
