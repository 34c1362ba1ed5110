// The file path and the MCI command strings of the sound player.
//
// Portable (no Win32): plain text building on std::wstring, so the exact
// texts can be checked without a sound device.
#ifndef TAVOLINIX_HOST_SOUND_MCI_COMMANDS_H_
#define TAVOLINIX_HOST_SOUND_MCI_COMMANDS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace tavolinix {

// Returns the sound file's path: the folder of `executablePath` (everything
// before its last backslash; a path without one stays whole), then
// "\data\flutter_assets\assets\", then `assetPath` with each forward slash
// turned into a backslash. Nothing is quoted, escaped or checked here.
std::wstring SoundFilePath(std::wstring_view executablePath, std::wstring_view assetPath);

// Returns the MCI alias of number `aliasNumber` (> 0): "Snd1", "Snd2", ...
std::wstring SoundAlias(std::int32_t aliasNumber);

// Returns "close Snd{aliasNumber}".
std::wstring CloseCommand(std::int32_t aliasNumber);

// Returns `open "{filePath}" type mpegvideo alias {alias}`.
std::wstring TypedOpenCommand(std::wstring_view filePath, std::wstring_view alias);

// Returns `open "{filePath}" alias {alias}`: MCI picks the device by the
// file's extension.
std::wstring UntypedOpenCommand(std::wstring_view filePath, std::wstring_view alias);

// Returns "play {alias} from 0". No "wait": the sound plays on by itself.
std::wstring PlayCommand(std::wstring_view alias);

}  // namespace tavolinix

#endif  // TAVOLINIX_HOST_SOUND_MCI_COMMANDS_H_
