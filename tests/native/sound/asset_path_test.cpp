#include "host/sound/asset_path.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tavolinix {
namespace {

struct AssetPathCase {
  std::string path;
  bool inside;
};

void PrintTo(const AssetPathCase& c, std::ostream* os) {
  *os << '[' << c.path << "] " << (c.inside ? "accepted" : "refused");
}

class AssetPathTest : public testing::TestWithParam<AssetPathCase> {};

TEST_P(AssetPathTest, AcceptsOnlyPathsThatStayQuotedAndInsideTheAssets) {
  EXPECT_EQ(IsAssetPathInsideAssets(GetParam().path), GetParam().inside);
}

const AssetPathCase kAcceptedPaths[] = {
    {"sounds/new_order.mp3", true},
    {"new_order.wav", true},
    {"", true},
    {" ", true},
    {"sounds/new order (2).wav", true},
    {"sounds\\new_order.wav", true},
    {"sounds/", true},
    {"sounds//new_order.wav", true},
    {"./sounds/new_order.wav", true},
    {"sounds/./new_order.wav", true},
    {".", true},
    {"...", true},
    {".../x.wav", true},
    {"..x/y.wav", true},
    {"x../y.wav", true},
    {"a..b.wav", true},
    {".hidden/.x", true},
    {"sounds/\xC3\xA9t\xC3\xA9.wav", true},  // été.wav
    {"sounds/new_order.wav'", true},
    {"sounds/%1 type waveaudio.wav", true},  // MCI words inside the quotes stay part of the path.
    // An invalid UTF-8 byte holds no quote, colon or separator.
    {"sounds/\xFF.wav", true},
    // Look-alikes of device names are ordinary files.
    {"com10.wav", true},
    {"console.wav", true},
    {"lpt.wav", true},
    {"sounds/com1x.wav", true},
    {"con_2.wav", true},
    {"xcom1.wav", true},
    {"lpt\xC2\xB4.wav", true},  // lpt´.wav: an acute accent, not a superscript digit
    {"com\xC2\xB9\xC2\xB9.wav", true},  // com¹¹.wav: two digits
    {"nul_sounds/new_order.wav", true},
    {" con.wav", true},  // Windows strips no leading blank.
};

const AssetPathCase kRefusedPaths[] = {
    // A double quote ends the quoted path; what follows becomes MCI words.
    {"\"", false},
    {"sounds/x.wav\" type waveaudio alias Snd9", false},
    {"x.wav\" alias Snd1 wait\"", false},
    {"sounds/\"new\".wav", false},
    // A colon names a drive, a drive-relative path or an alternate data stream.
    {"C:\\Windows\\Media\\tada.wav", false},
    {"C:/Windows/Media/tada.wav", false},
    {"C:tada.wav", false},
    {"sounds/new_order.wav:stream", false},
    {":", false},
    // Rooted and UNC paths.
    {"/", false},
    {"\\", false},
    {"/sounds/new_order.wav", false},
    {"\\sounds\\new_order.wav", false},
    {"\\\\server\\share\\x.wav", false},
    {"//server/share/x.wav", false},
    {"\\\\?\\C\\x.wav", false},
    // A `..` segment, split at either slash, wherever it stands.
    {"..", false},
    {"../x.wav", false},
    {"..\\x.wav", false},
    {"sounds/../../x.wav", false},
    {"sounds\\..\\..\\x.wav", false},
    {"sounds/..\\x.wav", false},
    {"sounds\\../x.wav", false},
    {"sounds/..", false},
    {"sounds/../", false},
    {"sounds/../new_order.wav", false},  // Refused even when it would land inside again.
    {"a//../x.wav", false},
    // A device name in any segment, in any case, with any extension and
    // after Windows strips trailing dots and blanks: opening it would open a
    // serial port, a printer port or the console instead of a file.
    {"COM1.wav", false},
    {"lpt1", false},
    {"nul.mp3", false},
    {"con", false},
    {"aux.wav", false},
    {"prn", false},
    {"CoN.WaV", false},
    {"com0.wav", false},
    {"COM9", false},
    {"LPT0.mp3", false},
    {"lpt9.x.y.wav", false},
    {"com\xC2\xB9.wav", false},  // com¹.wav
    {"LPT\xC2\xB2", false},      // LPT²
    {"lpt\xC2\xB3.mp3", false},  // lpt³.mp3
    {"nul.", false},
    {"nul...", false},
    {"con ", false},
    {"aux . .", false},
    {"prn .wav", false},
    {"com1 .wav", false},
    {"sounds/com1.wav", false},
    {"sounds\\nul\\x.wav", false},
    {"sounds/con./x.wav", false},
    {"a/b/LPT3.wav", false},
};

INSTANTIATE_TEST_SUITE_P(Accepted, AssetPathTest, testing::ValuesIn(kAcceptedPaths));
INSTANTIATE_TEST_SUITE_P(Refused, AssetPathTest, testing::ValuesIn(kRefusedPaths));

TEST(AssetPath, LooksAtEveryByteOfTheView) {
  // A NUL does not end a string_view: the quote after it still counts.
  const std::string withNul("sounds/x\0\".wav", 14);
  EXPECT_FALSE(IsAssetPathInsideAssets(withNul));
  // The check reads no further than the view: the ".." beyond it is not seen.
  const std::string_view prefix = std::string_view("sounds/..").substr(0, 8);
  EXPECT_TRUE(IsAssetPathInsideAssets(prefix));
}

}  // namespace
}  // namespace tavolinix
