/*
 * Binds the player's two system calls to lambdas without captures, so each returned platform
 * carries no state.
 */
#include "host/sound/sound_player_platform.h"

#include "host/sound/module_path.h"

namespace tavolinix {

SoundPlayerPlatform SystemSoundPlayerPlatform() {
  return SoundPlayerPlatform{
      [](const std::wstring& command) {
        return mciSendStringW(command.c_str(), nullptr, 0, nullptr);
      },
      [] { return ModuleFilePath(nullptr); },
  };
}

}  // namespace tavolinix
