/*
 * Builds the player's file path and MCI command texts by plain concatenation; the open, play and
 * close commands for one sound match only through the same SoundAlias text.
 */
#include "host/sound/mci_commands.h"

#include <algorithm>
#include <cstddef>

namespace tavolinix {

namespace {

// Starts with a backslash because SoundFilePath cuts the folder before its last one.
constexpr std::wstring_view kAssetsFolderSuffix = L"\\data\\flutter_assets\\assets\\";

// Returns `open "{filePath}"{options}{alias}`.
std::wstring OpenCommand(std::wstring_view filePath, std::wstring_view options,
                         std::wstring_view alias) {
  std::wstring command = L"open \"";
  // `options` must begin with the closing quote: only the opening one is written above.
  command.append(filePath).append(options).append(alias);
  return command;
}

}  // namespace

std::wstring SoundFilePath(std::wstring_view executablePath, std::wstring_view assetPath) {
  const std::wstring_view::size_type lastBackslash = executablePath.rfind(L'\\');
  // "C:\App\host.exe" gives "C:\App"; with no backslash, npos as the count keeps the whole text.
  std::wstring filePath(executablePath.substr(0, lastBackslash));
  filePath.append(kAssetsFolderSuffix);
  // Marks where the asset part begins, so slashes in the executable's folder are left alone.
  const std::wstring::size_type assetStart = filePath.size();
  filePath.append(assetPath);
  std::replace(filePath.begin() + static_cast<std::ptrdiff_t>(assetStart), filePath.end(), L'/',
               L'\\');
  return filePath;
}

std::wstring SoundAlias(std::int32_t aliasNumber) { return L"Snd" + std::to_wstring(aliasNumber); }

std::wstring CloseCommand(std::int32_t aliasNumber) { return L"close " + SoundAlias(aliasNumber); }

std::wstring TypedOpenCommand(std::wstring_view filePath, std::wstring_view alias) {
  return OpenCommand(filePath, L"\" type mpegvideo alias ", alias);
}

std::wstring UntypedOpenCommand(std::wstring_view filePath, std::wstring_view alias) {
  return OpenCommand(filePath, L"\" alias ", alias);
}

std::wstring PlayCommand(std::wstring_view alias) {
  std::wstring command = L"play ";
  command.append(alias).append(L" from 0");
  return command;
}

}  // namespace tavolinix
