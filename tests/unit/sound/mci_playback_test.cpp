// PlaySoundAsset through Wine's real MCI, on the demo bundle's wave file
// beside this executable. With the audio driver off MCI opens and plays
// silently, and its status commands show which aliases are open.
#include "host/sound/sound_player.h"

#include <windows.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <string>

namespace tavolinix {
namespace {

const std::string kDemoSound = "sounds/new_order.wav";

struct MciAnswer {
  MCIERROR error;
  std::wstring text;
};

MciAnswer AskMci(const std::wstring& command) {
  wchar_t text[128] = {};
  const MCIERROR error = mciSendStringW(command.c_str(), text, 128, nullptr);
  return {error, text};
}

std::wstring Alias(std::int32_t number) { return L"Snd" + std::to_wstring(number); }

bool IsOpen(std::int32_t aliasNumber) {
  return AskMci(L"status " + Alias(aliasNumber) + L" mode").error == 0;
}

// Returns how many MCI devices this process has open.
std::wstring OpenDeviceCount() { return AskMci(L"sysinfo all quantity open").text; }

TEST(SoundPlaybackWithMci, NewestAliasStaysOpenAndThePreviousOneIsClosed) {
  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  const std::int32_t first = SoundAliasCounter;
  EXPECT_TRUE(IsOpen(first));

  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  const std::int32_t second = SoundAliasCounter;
  EXPECT_EQ(second, first + 1);
  EXPECT_FALSE(IsOpen(first));

  const MciAnswer mode = AskMci(L"status " + Alias(second) + L" mode");
  EXPECT_EQ(mode.error, 0u);
  EXPECT_TRUE(mode.text == L"playing" || mode.text == L"stopped") << mode.text;
  const MciAnswer length = AskMci(L"status " + Alias(second) + L" length");
  ASSERT_EQ(length.error, 0u);
  EXPECT_GT(std::stol(length.text), 0);
  EXPECT_EQ(OpenDeviceCount(), L"1");
  // MCI keeps aliases case-insensitively (Wine reports them in lower case).
  const std::wstring openName = AskMci(L"sysinfo all name 1 open").text;
  EXPECT_EQ(CompareStringOrdinal(openName.c_str(), -1, Alias(second).c_str(), -1, TRUE),
            CSTR_EQUAL)
      << openName;
}

TEST(SoundPlaybackWithMci, MissingFileSpendsItsAliasAfterClosingThePreviousSound) {
  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  const std::int32_t played = SoundAliasCounter;

  EXPECT_TRUE(PlaySoundAsset("sounds/no_such_sound.wav"));
  const std::int32_t missing = SoundAliasCounter;
  EXPECT_EQ(missing, played + 1);
  EXPECT_FALSE(IsOpen(played));
  EXPECT_FALSE(IsOpen(missing));
  EXPECT_EQ(OpenDeviceCount(), L"0");

  // The next call closes the alias that never opened, and plays.
  EXPECT_TRUE(PlaySoundAsset(kDemoSound));
  EXPECT_EQ(SoundAliasCounter, missing + 1);
  EXPECT_TRUE(IsOpen(missing + 1));
  EXPECT_EQ(OpenDeviceCount(), L"1");
}

TEST(SoundPlaybackWithMci, RefusedPathLeavesThePlayingSoundAlone) {
  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  const std::int32_t playing = SoundAliasCounter;

  EXPECT_FALSE(PlaySoundAsset("sounds/new_order.wav\" alias Snd1"));

  EXPECT_EQ(SoundAliasCounter, playing);
  EXPECT_TRUE(IsOpen(playing));
  EXPECT_EQ(OpenDeviceCount(), L"1");
}

TEST(SoundPlaybackWithMci, CloseNewestSoundLeavesNoDeviceOpen) {
  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  ASSERT_EQ(OpenDeviceCount(), L"1");

  CloseNewestSound();

  EXPECT_FALSE(IsOpen(SoundAliasCounter));
  EXPECT_EQ(OpenDeviceCount(), L"0");
  // A second close (the window's destroy hook may run twice) changes nothing,
  // and the next sound still plays.
  CloseNewestSound();
  ASSERT_TRUE(PlaySoundAsset(kDemoSound));
  EXPECT_EQ(OpenDeviceCount(), L"1");
}

}  // namespace
}  // namespace tavolinix
