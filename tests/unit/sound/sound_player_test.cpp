// PlaySoundAsset's command sequences, recorded through the platform seam so
// that each text is checked exactly and each MCI result is chosen.
#include "host/sound/sound_player.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/sound/sound_player_platform.h"

namespace tavolinix {
namespace {

// Error codes Wine's MCI gives with the audio driver off.
constexpr MCIERROR kMpegVideoRefusesWave = 277;
// Scripted for the typed and the untyped open of one call, this makes PlaySoundAsset give up
// before it sends play.
constexpr MCIERROR kFileNotFound = 275;
constexpr MCIERROR kUnknownAlias = 263;

// The program name has to be cut off before the assets folder is added, so C:\App is the part that
// reaches the open commands.
const std::wstring kExecutable = L"C:\\App\\app.exe";
// What "sounds/new_order.mp3" must turn into: the folder of kExecutable, then
// data\flutter_assets\assets, then the asset path with its slash turned into a backslash.
const std::wstring kNewOrderFile = L"C:\\App\\data\\flutter_assets\\assets\\sounds\\new_order.mp3";

// Records every command and answers each with the next scripted result, 0
// once the script has run out.
struct RecordingPlatform {
  std::wstring executablePath = kExecutable;
  // Answers are used up by position, whatever the command says, so a script must list them in the
  // order in which the commands are sent.
  std::vector<MCIERROR> results;
  std::vector<std::wstring> commands;
  int executablePathReads = 0;

  // The two functions hold a pointer to this recorder, so it must outlive the platform and stay at
  // its address. Several Platform() calls on one recorder share its command list and its place in
  // the script, which is how a test follows two sounds in a row.
  SoundPlayerPlatform Platform() {
    return SoundPlayerPlatform{
        [this](const std::wstring& command) {
          commands.push_back(command);
          // The command is already stored here, so size() is its number counted from one: the
          // first command reads results[0]. With three results, the fourth command gets 0, which
          // means success.
          return commands.size() <= results.size() ? results[commands.size() - 1] : 0;
        },
        [this] {
          // Counted so that a test can prove a refused path is turned away before the executable
          // path is even asked for.
          ++executablePathReads;
          return executablePath;
        },
    };
  }
};

// The open that is tried first. The quotes keep a path with blanks together as one file name.
std::wstring TypedOpen(const std::wstring& file, const wchar_t* alias) {
  return L"open \"" + file + L"\" type mpegvideo alias " + alias;
}

// The second try after a failed typed open: same file and same alias, but MCI is left to choose
// the device.
std::wstring UntypedOpen(const std::wstring& file, const wchar_t* alias) {
  return L"open \"" + file + L"\" alias " + alias;
}

// The counter is process-wide and the real-MCI tests in this executable rely
// on it: each recorded test sets its own start and puts the old value back.
class SoundPlayerTest : public testing::Test {
 protected:
  // Runs before the test body sets its own start value, so what is saved is the count the other
  // tests in the process left behind.
  void SetUp() override { savedCounter_ = SoundAliasCounter; }
  void TearDown() override { SoundAliasCounter = savedCounter_; }

 private:
  std::int32_t savedCounter_ = 0;
};

// Counter 0 means no sound was started yet, so the first call sends no close. The second call
// finds 1, closes Snd1 first, then counts up to 2 and opens Snd2.
TEST_F(SoundPlayerTest, WorkedExampleFirstCallOpensSnd1AndTheSecondClosesIt) {
  SoundAliasCounter = 0;
  RecordingPlatform recorder;

  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));
  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));

  const std::vector<std::wstring> expected = {
      TypedOpen(kNewOrderFile, L"Snd1"),
      L"play Snd1 from 0",
      L"close Snd1",
      TypedOpen(kNewOrderFile, L"Snd2"),
      L"play Snd2 from 0",
  };
  EXPECT_EQ(recorder.commands, expected);
  EXPECT_EQ(SoundAliasCounter, 2);
}

TEST_F(SoundPlayerTest, MissingFileUsesUpItsAliasAndTheNextCallClosesIt) {
  SoundAliasCounter = 0;
  RecordingPlatform recorder;
  // Answers by position: 275 and 275 for the two opens of Snd1, 263 for closing Snd1, 277 for the
  // typed open of Snd2, then 0 for its untyped open and its play. The failed close must not stop
  // the second sound.
  recorder.results = {kFileNotFound, kFileNotFound,  // both opens of the first call
                      kUnknownAlias, kMpegVideoRefusesWave, 0, 0};

  // True although nothing could be played: the result says that the path was accepted, not that a
  // sound is heard.
  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));
  EXPECT_EQ(SoundAliasCounter, 1);
  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));

  const std::vector<std::wstring> expected = {
      TypedOpen(kNewOrderFile, L"Snd1"),
      UntypedOpen(kNewOrderFile, L"Snd1"),
      L"close Snd1",
      TypedOpen(kNewOrderFile, L"Snd2"),
      UntypedOpen(kNewOrderFile, L"Snd2"),
      L"play Snd2 from 0",
  };
  EXPECT_EQ(recorder.commands, expected);
  EXPECT_EQ(SoundAliasCounter, 2);
}

struct RecordedCase {
  const char* name;
  std::wstring executablePath;
  std::string assetPath;
  // With 0 the expected commands start with an open. With any other number n in the table they
  // start with closing Snd n, as in the row that starts at 9.
  std::int32_t counterBefore;
  std::vector<MCIERROR> results;
  std::vector<std::wstring> commands;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure.
// Without it the row would appear as a dump of its bytes.
void PrintTo(const RecordedCase& c, std::ostream* os) { *os << c.name; }

// Deriving from SoundPlayerTest keeps the saving and restoring of the counter for each row, and
// WithParamInterface adds GetParam.
class SoundPlayerCommandTest : public SoundPlayerTest,
                               public testing::WithParamInterface<RecordedCase> {};

TEST_P(SoundPlayerCommandTest, SendsExactlyTheseCommands) {
  const RecordedCase& c = GetParam();
  SoundAliasCounter = c.counterBefore;
  RecordingPlatform recorder;
  recorder.executablePath = c.executablePath;
  recorder.results = c.results;

  EXPECT_TRUE(PlaySoundAsset(c.assetPath, recorder.Platform()));

  EXPECT_EQ(recorder.commands, c.commands);
  // Each row spends exactly one alias number, even the one where both opens fail. A path that is
  // refused outright would not fit this table, because it leaves the counter alone and returns
  // false.
  EXPECT_EQ(SoundAliasCounter, c.counterBefore + 1);
}

// 303 units before the file name is added, so a buffer of MAX_PATH, 260 units, could not hold it.
const std::wstring kLongFolder = L"C:\\" + std::wstring(300, L'x');
const std::wstring kAssets = L"\\data\\flutter_assets\\assets\\";

// The rows are built from the wide strings above during dynamic initialisation, which runs in
// order of definition within one file. Those strings must therefore stay above this table.
const RecordedCase kRecordedCases[] = {
    {"UntypedOpenWhenMpegVideoRefusesTheFile", kExecutable, "sounds/new_order.mp3", 0,
     {kMpegVideoRefusesWave, 0, 0},
     {TypedOpen(kNewOrderFile, L"Snd1"), UntypedOpen(kNewOrderFile, L"Snd1"),
      L"play Snd1 from 0"}},
    {"NumbersGrowPastOneDigit", kExecutable, "sounds/new_order.mp3", 9, {},
     {L"close Snd9", TypedOpen(kNewOrderFile, L"Snd10"), L"play Snd10 from 0"}},
    {"BlanksStayInsideTheQuotes", kExecutable, "my sounds/new order.wav", 0, {},
     {TypedOpen(L"C:\\App" + kAssets + L"my sounds\\new order.wav", L"Snd1"),
      L"play Snd1 from 0"}},
    {"EmptyPathEndsAtTheAssetsFolder", kExecutable, "", 0, {},
     {TypedOpen(L"C:\\App" + kAssets, L"Snd1"), L"play Snd1 from 0"}},
    {"ExecutablePathWithoutBackslashStaysWhole", L"app.exe", "sounds/new_order.mp3", 0, {},
     {TypedOpen(L"app.exe" + kAssets + L"sounds\\new_order.mp3", L"Snd1"),
      L"play Snd1 from 0"}},
    {"ExecutablePathLongerThanMaxPath", kLongFolder + L"\\app.exe", "sounds/new_order.mp3", 0,
     {},
     {TypedOpen(kLongFolder + kAssets + L"sounds\\new_order.mp3", L"Snd1"),
      L"play Snd1 from 0"}},
    {"ForwardSlashesBecomeBackslashes", kExecutable, "a/b\\c//d.wav", 0, {},
     {TypedOpen(L"C:\\App" + kAssets + L"a\\b\\c\\\\d.wav", L"Snd1"), L"play Snd1 from 0"}},
    {"Utf8BecomesUtf16", kExecutable, "sons/\xC3\xA9t\xC3\xA9 \xF0\x9F\x94\x94.wav", 0, {},
     {TypedOpen(L"C:\\App" + kAssets + L"sons\\\u00e9t\u00e9 \U0001F514.wav", L"Snd1"),
      L"play Snd1 from 0"}},
    // Invalid UTF-8 converts to nothing: the path names the folder, no file.
    {"InvalidUtf8NamesNoFile", kExecutable, "sounds/\xFF.wav", 0, {kFileNotFound, kFileNotFound},
     {TypedOpen(L"C:\\App" + kAssets, L"Snd1"), UntypedOpen(L"C:\\App" + kAssets, L"Snd1")}},
};

INSTANTIATE_TEST_SUITE_P(Paths, SoundPlayerCommandTest, testing::ValuesIn(kRecordedCases),
                         [](const testing::TestParamInfo<RecordedCase>& param) {
                           // Becomes part of the test's name, so each row's name must be unique
                           // and made of letters, digits and underscores.
                           return std::string(param.param.name);
                         });

TEST_F(SoundPlayerTest, RefusedPathSendsNothingAndLeavesTheCounter) {
  // Not 0, so that a call which went on to close the previous sound would show up as a "close
  // Snd4" command.
  SoundAliasCounter = 4;
  RecordingPlatform recorder;
  // One row of each kind; the whole table runs natively on the check itself.
  for (const char* refused :
       {"x.wav\" type waveaudio alias Snd9", "C:\\Windows\\Media\\tada.wav", "\\\\server\\x.wav",
        "sounds/../../x.wav", "COM1.wav"}) {
    EXPECT_FALSE(PlaySoundAsset(refused, recorder.Platform())) << refused;
  }
  EXPECT_TRUE(recorder.commands.empty());
  // The path check comes first: a refused path costs neither a command nor a look at the
  // executable's location.
  EXPECT_EQ(recorder.executablePathReads, 0);
  EXPECT_EQ(SoundAliasCounter, 4);
}

TEST_F(SoundPlayerTest, UnreadableExecutablePathPlaysNothing) {
  SoundAliasCounter = 4;
  RecordingPlatform recorder;
  // An empty string is how the platform reports that the path could not be read.
  recorder.executablePath.clear();

  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));

  EXPECT_TRUE(recorder.commands.empty());
  // The path is read before an alias is taken, so the number stays at 4 and the earlier sound is
  // not closed either.
  EXPECT_EQ(SoundAliasCounter, 4);
}

TEST_F(SoundPlayerTest, CloseNewestSoundClosesOnlyTheLastAlias) {
  SoundAliasCounter = 0;
  RecordingPlatform recorder;
  CloseNewestSound(recorder.Platform());
  EXPECT_TRUE(recorder.commands.empty()) << "no sound yet, nothing to close";

  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));
  EXPECT_TRUE(PlaySoundAsset("sounds/new_order.mp3", recorder.Platform()));
  // Drops the commands of the two plays, among them the "close Snd1" of the second, so that what
  // follows is the work of CloseNewestSound alone.
  recorder.commands.clear();
  CloseNewestSound(recorder.Platform());

  EXPECT_EQ(recorder.commands, std::vector<std::wstring>{L"close Snd2"});
  EXPECT_EQ(SoundAliasCounter, 2) << "closing spends no alias number";
}

}  // namespace
}  // namespace tavolinix
