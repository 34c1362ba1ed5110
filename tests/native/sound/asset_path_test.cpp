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
