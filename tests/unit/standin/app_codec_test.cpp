// The application side's own codec against hand-made wire bytes (codec.md),
// round trips of every alternative, and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/engine/app_codec.h"
#include "standins/engine/app_json.h"

namespace {

using standin::AppList;
using standin::AppMap;
using standin::AppReply;
using standin::AppValue;

std::vector<std::uint8_t> Bytes(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Takes two digits at a time, so "07fd" gives the bytes 7 and 253. An odd last digit is dropped,
  // and an empty text gives no bytes. Text that does not start like a hex number makes stoul
  // throw, which fails the test.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) { return standin::Hex(bytes.data(), bytes.size()); }

// The output vector starts empty, which matters for the expected texts: padding depends on a
// value's offset in the vector, so bytes already in it would shift the result.
std::string Encoded(const AppValue& value) {
  std::vector<std::uint8_t> out;
  standin::EncodeValue(value, out);
  return HexOf(out);
}

// Gives the characters alone, without tag or size. A caller that wants a string value writes "07"
// and the length in front, as in "0704" for the four letters of "play".
std::string AsciiHex(const std::string& text) {
  return standin::Hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

struct Golden {
  const char* what;
  AppValue value;
  std::string hex;
};

// Checks each row in both directions. Numbers are little-endian, so -2 is 03 and then fe ff ff ff.
// Padding fills up to a multiple of the element size, counted from the first byte of the message:
// in the last row the tag 06 ends at offset 3, so five zero bytes follow and the double starts at
// offset 8.
TEST(AppCodec, WritesAndReadsTheWireFormat) {
  const Golden cases[] = {
      {"null", AppValue(), "00"},
      {"true", true, "01"},
      {"false", false, "02"},
      {"int32", std::int32_t{-2}, "03feffffff"},
      {"int64 even when small", std::int64_t{1}, "040100000000000000"},
      {"int64", std::int64_t{5000000000}, "0400f2052a01000000"},
      {"float64 padded to 8", 1.5, "0600000000000000000000000000f83f"},
      {"string", "hi", "07026869"},
      {"empty string", "", "0700"},
      {"bytes", std::vector<std::uint8_t>{1, 2}, "08020102"},
      {"int32 list padded to 4", std::vector<std::int32_t>{1}, "0901000001000000"},
      {"empty int64 list still aligned", std::vector<std::int64_t>{}, "0a00000000000000"},
      {"float64 list", std::vector<double>{1.0}, "0b01000000000000000000000000f03f"},
      {"float32 list", std::vector<float>{1.0f}, "0e0100000000803f"},
      {"list", AppList{"a", std::int32_t{1}}, "0c02070161" "0301000000"},
      {"map", AppMap{{"k", AppValue()}}, "0d0107016b00"},
      {"padding counts from the message start", AppList{1.0}, "0c0106" "0000000000" "000000000000f03f"},
  };
  for (const Golden& c : cases) {
    EXPECT_EQ(Encoded(c.value), c.hex) << c.what;
    const std::vector<std::uint8_t> bytes = Bytes(c.hex);
    const auto decoded = standin::DecodeValue(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.has_value()) << c.what;
    // Equality includes the stored alternative, so a small int64 has to come back as int64 and not
    // as int32.
    EXPECT_TRUE(*decoded == c.value) << c.what;
  }
}

// A size up to 253 is one byte. From 254 on, fe announces two more bytes and from 65536 on, ff
// announces four, both little-endian: 254 is fe fe 00 and 65536 is ff 00 00 01 00. The cases sit
// on both sides of each change.
TEST(AppCodec, SizesGrowPast253) {
  struct Case {
    std::size_t length;
    std::string prefix;
  };
  for (const Case& c : {Case{253, "07fd"}, Case{254, "07fefe00"}, Case{65535, "07feffff"},
                        Case{65536, "07ff00000100"}}) {
    const std::string text(c.length, 'a');
    const std::string hex = Encoded(text);
    // Compares the tag and the size alone; the round trip below covers the characters after them.
    EXPECT_EQ(hex.substr(0, c.prefix.size()), c.prefix) << c.length;
    const std::vector<std::uint8_t> bytes = Bytes(hex);
    const auto decoded = standin::DecodeValue(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded.has_value()) << c.length;
    EXPECT_TRUE(*decoded == AppValue(text)) << c.length;
  }
}

// Tag 05 carries its number as hexadecimal text. It is handed on as the string "ff" and not turned
// into 255.
TEST(AppCodec, ReadsALargeIntegerAsItsText) {
  const std::vector<std::uint8_t> bytes = Bytes("0502" + AsciiHex("ff"));
  const auto decoded = standin::DecodeValue(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(*decoded == AppValue("ff"));
}

TEST(AppCodec, RefusesMalformedValues) {
  // One hundred lists of one element each, with a null inside the innermost. The bytes are well
  // formed, so the refusal can come from nothing but the depth.
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "0c01";
  deep += "00";
  // The huge map claims 4294967295 entries with no bytes behind them, so the count must not be
  // trusted before the data is there. In "0000" the first byte is already a complete null, and the
  // second makes the whole message invalid.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"reserved tag", "0f"},
      {"extension tag", "80"},
      {"string without size", "07"},
      {"string shorter than its size", "070561"},
      {"int32 cut short", "030100"},
      {"list claims more than there is", "0c05"},
      {"huge map", "0dffffffffff"},
      {"typed list missing its padding", "0901"},
      {"bytes left over", "0000"},
      {"too deeply nested", deep},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = Bytes(c.second);
    EXPECT_FALSE(standin::DecodeValue(bytes.data(), bytes.size()).has_value()) << c.first;
  }
}

TEST(AppCodec, MethodCalls) {
  // A call is two values in a row: the name as a string, here 0c for its twelve letters, then the
  // arguments. Missing arguments are still written, as a null.
  const std::string isFullscreen = "070c" + AsciiHex("isFullscreen") + "00";
  EXPECT_EQ(HexOf(standin::EncodeMethodCall("isFullscreen", AppValue())), isFullscreen);

  std::vector<std::uint8_t> bytes = Bytes("0704" + AsciiHex("play") + "07026869");
  auto call = standin::DecodeMethodCall(bytes.data(), bytes.size());
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->method, "play");
  EXPECT_TRUE(call->arguments == AppValue("hi"));

  // In order: a name that is an int32, a name with no arguments after it, one byte too many after
  // the arguments, and no bytes at all.
  for (const std::string& hex : {std::string("030100000000"), std::string("070161"),
                                 std::string("07016100" "00"), std::string("")}) {
    bytes = Bytes(hex);
    EXPECT_FALSE(standin::DecodeMethodCall(bytes.data(), bytes.size()).has_value()) << hex;
  }
}

TEST(AppCodec, ReplyEnvelopes) {
  struct Case {
    std::string hex;
    AppReply::Kind kind;
    std::string json;  // value, or code/message/details joined by |
  };
  const std::string code = "0701" + AsciiHex("E");
  // The first byte chooses the form: 00 is followed by exactly one value, 01 by code, message and
  // details. An empty reply means not implemented. An error may carry one more string after its
  // details, which is accepted and not kept, but a null behind that string is too much. The code
  // must be a string, and the message a string or null.
  const Case cases[] = {
      {"", AppReply::Kind::kNotImplemented, ""},
      {"0000", AppReply::Kind::kSuccess, "null"},
      {"0001", AppReply::Kind::kSuccess, "true"},
      {"01" + code + "00" "00", AppReply::Kind::kError, "E|null|null"},
      {"01" + code + "07026869" "0301000000", AppReply::Kind::kError, "E|hi|1"},
      {"01" + code + "00" "00" "0700", AppReply::Kind::kError, "E|null|null"},
      {"01" + code + "00" "00" "0700" "00", AppReply::Kind::kUndecodable, ""},
      {"0100" "00" "00", AppReply::Kind::kUndecodable, ""},
      {"01" + code + "01" "00", AppReply::Kind::kUndecodable, ""},
      {"00", AppReply::Kind::kUndecodable, ""},
      {"000000", AppReply::Kind::kUndecodable, ""},
      {"02", AppReply::Kind::kUndecodable, ""},
      {"0102", AppReply::Kind::kUndecodable, ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> bytes = Bytes(c.hex);
    const AppReply reply = standin::DecodeReply(bytes.data(), bytes.size());
    EXPECT_EQ(reply.kind, c.kind) << c.hex;
    // The value is looked at just for the kinds that have one; for the others the kind is the
    // whole result.
    if (reply.kind == AppReply::Kind::kSuccess) {
      EXPECT_EQ(standin::ToJson(reply.value), c.json) << c.hex;
    }
    if (reply.kind == AppReply::Kind::kError) {
      // The message goes in without quotes and an absent one as null, while the details are
      // written as JSON. The bytes for "hi" and the integer 1 thus give E|hi|1.
      EXPECT_EQ(reply.code + "|" + reply.message.value_or("null") + "|" + standin::ToJson(reply.details), c.json)
          << c.hex;
    }
  }
}

}  // namespace
