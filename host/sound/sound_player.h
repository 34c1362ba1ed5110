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

// The number of the last MCI alias handed out ("Snd<n>"); 0 before the first
// sound. Process-wide and only grows, so an alias is never reused; plain state
// because the player runs only on the window's thread.
extern std::int32_t SoundAliasCounter;

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_SOUND_PLAYER_H_
