/*
 * Builds two tables that pair a value with its expected message bytes: one for encodings the
 * writer must produce exactly, one for input that is only decoded. Most rows are spelled out as
 * hex text, while long strings and aligned doubles are assembled from a header, a payload and
 * padding. Each table is built on the first call to its accessor and then shared by reference for
 * the rest of the run.
 */
#include "tests/native/codec/golden_values.h"

#include <cstdint>
#include <limits>

namespace codec_test {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

// 1.0 and 1.5 as little-endian IEEE-754 doubles, 1.5 as a float.
const char* const kDoubleOne = "000000000000f03f";
// 1.5 is 0x3FF8000000000000, stored lowest byte first; it differs from 1.0 only in the top
// fraction bit, hence f8 where 1.0 has f0.
const char* const kDoubleOneAndHalf = "000000000000f83f";
// As a float, 1.5 is 0x3FC00000, again stored lowest byte first.
const char* const kFloatOneAndHalf = "0000c03f";

// The bytes are parsed while the table is being built, so an unclosed quote in any row ends the
// whole test program, not just one test.
GoldenValue Row(std::string name, EncodableValue value, const std::string& bytes) {
  return {std::move(name), std::move(value), ParseBytes(bytes)};
}

// A string of `length` x characters behind the given tag and size bytes.
GoldenValue SizedString(std::size_t length, const std::string& tag_and_size) {
  // The header is written by hand and must agree with `length`; nothing here checks that. For 254
  // it is 07 fe fe00, the tag, the 16-bit marker and the size, so the message has 4 + 254 = 258
  // bytes.
  return {"string of " + std::to_string(length) + " bytes", EncodableValue(std::string(length, 'x')),
          Join({ParseBytes(tag_and_size), Repeat('x', length)})};
}

// [text of `text_length` bytes, 1.0]: the double's tag lands at offset
// 4 + text_length, so its payload follows 5 + text_length bytes.
GoldenValue DoubleAfterText(std::size_t text_length, const std::string& padding) {
  // The text length is written below as a single size byte, so it must stay at 253 or less.
  const std::string text(text_length, 'a');
  // The five fixed bytes are the list's tag and count, the string's tag and size, and the double's
  // tag. With a text of 3 the message begins 0c 02 07 03 61 61 61 06, which is 8 bytes, so the
  // payload is already aligned and the padding is empty.
  return {"double after " + std::to_string(5 + text_length) + " bytes",
          EncodableValue(EncodableList{EncodableValue(text), EncodableValue(1.0)}),
          Join({ParseBytes("0c 02 07"), Bytes{static_cast<std::uint8_t>(text_length)},
                Bytes(text.begin(), text.end()), ParseBytes("06" + padding + kDoubleOne)})};
}

std::vector<GoldenValue> BuildEncodedGoldenValues() {
  // Padding is counted from the start of the message, not from the value's own tag. A top-level
  // int32 list has its tag and size in bytes 0 and 1, so two zeros bring the elements to offset 4;
  // int64 and double lists need six to reach offset 8. In "int32 list after 7 bytes", 0c 02 07 01
  // 61 09 01 comes first and a single zero is enough. Empty typed lists carry the padding as well.
  std::vector<GoldenValue> rows = {
      Row("null", EncodableValue(), "00"),
      Row("true", EncodableValue(true), "01"),
      Row("false", EncodableValue(false), "02"),
      Row("int32", EncodableValue(std::int32_t{0x12345678}), "03 78563412"),
      Row("int32 -1", EncodableValue(std::int32_t{-1}), "03 ffffffff"),
      Row("int32 min", EncodableValue(std::numeric_limits<std::int32_t>::min()), "03 00000080"),
      Row("int64 that fits 32 bits keeps tag 4", EncodableValue(std::int64_t{5}),
          "04 0500000000000000"),
      Row("int64 min", EncodableValue(std::numeric_limits<std::int64_t>::min()),
          "04 0000000000000080"),
      Row("double pads 7 after its tag", EncodableValue(1.5),
          std::string("06 00000000000000") + kDoubleOneAndHalf),
      Row("empty string", EncodableValue(""), "07 00"),
      Row("method name", EncodableValue("isFullscreen"), "07 0c 'isFullscreen'"),
      Row("UTF-8 string", EncodableValue("\xc3\xbc"), "07 02 c3bc"),
      Row("empty byte list", EncodableValue(std::vector<std::uint8_t>{}), "08 00"),
      Row("byte list", EncodableValue(std::vector<std::uint8_t>{1, 2, 255}), "08 03 0102ff"),
      Row("empty int32 list still aligns", EncodableValue(std::vector<std::int32_t>{}),
          "09 00 0000"),
      Row("int32 list", EncodableValue(std::vector<std::int32_t>{1, -1}),
          "09 02 0000 01000000 ffffffff"),
      Row("empty int64 list still aligns", EncodableValue(std::vector<std::int64_t>{}),
          "0a 00 000000000000"),
      Row("int64 list", EncodableValue(std::vector<std::int64_t>{1}),
          "0a 01 000000000000 0100000000000000"),
      Row("empty double list still aligns", EncodableValue(std::vector<double>{}),
          "0b 00 000000000000"),
      Row("double list", EncodableValue(std::vector<double>{1.0}),
          std::string("0b 01 000000000000") + kDoubleOne),
      Row("empty float list still aligns", EncodableValue(std::vector<float>{}), "0e 00 0000"),
      Row("float list", EncodableValue(std::vector<float>{1.5f}),
          std::string("0e 01 0000") + kFloatOneAndHalf),
      Row("empty list", EncodableValue(EncodableList{}), "0c 00"),
      Row("list", EncodableValue(EncodableList{EncodableValue(), EncodableValue(true),
                                               EncodableValue("a")}),
          "0c 03 00 01 0701'a'"),
      Row("empty map", EncodableValue(EncodableMap{}), "0d 00"),
      // Entries are written in key order: an int32 key sorts before a string.
      Row("map", EncodableValue(EncodableMap{{EncodableValue("b"), EncodableValue()},
                                             {EncodableValue(std::int32_t{1}), EncodableValue("a")}}),
          "0d 02 03 01000000 0701'a' 0701'b' 00"),
      // Typed lists align to their element size after odd offsets.
      Row("int32 list after 7 bytes",
          EncodableValue(EncodableList{EncodableValue("a"), EncodableValue(std::vector<std::int32_t>{7})}),
          "0c 02 0701'a' 09 01 00 07000000"),
      Row("empty float list after 6 bytes",
          EncodableValue(EncodableList{EncodableValue(""), EncodableValue(std::vector<float>{})}),
          "0c 02 0700 0e 00 0000"),
      Row("int64 list after 7 bytes",
          EncodableValue(EncodableList{EncodableValue("a"), EncodableValue(std::vector<std::int64_t>{1})}),
          "0c 02 0701'a' 0a 01 00 0100000000000000"),
      Row("empty double list after 5 bytes",
          EncodableValue(EncodableList{EncodableValue(true), EncodableValue(std::vector<double>{})}),
          "0c 02 01 0b 00 000000"),
      // Sizes: one byte up to 253, 254 + 16 bits up to 65535, 255 + 32 bits beyond.
      SizedString(253, "07 fd"),
      SizedString(254, "07 fe fe00"),
      SizedString(65535, "07 fe ffff"),
      SizedString(65536, "07 ff 00000100"),
      {"list of 254 nulls", EncodableValue(EncodableList(254)),
       Join({ParseBytes("0c fe fe00"), Repeat(0, 254)})},
      {"byte list of 65536", EncodableValue(std::vector<std::uint8_t>(65536, 7)),
       Join({ParseBytes("08 ff 00000100"), Repeat(7, 65536)})},
  };
  // A double's padding after every count of preceding bytes (mod 8).
  const char* const paddings[] = {"000000", "0000", "00", "", "00000000000000", "000000000000",
                                  "0000000000", "00000000"};
  // Entry i pads 5 + i bytes up to the next multiple of 8: length 0 needs 3 zeros, length 3 none,
  // length 4 (9 bytes) 7, and length 7 (12 bytes) 4. The loop bound must match the number of
  // entries in the table.
  for (std::size_t length = 0; length < 8; ++length) {
    rows.push_back(DoubleAfterText(length, paddings[length]));
  }
  return rows;
}

// These stay out of the encoded table because writing the value back gives other bytes: "a"
// becomes 07 01 61, without the longer size form. The repeated key announces two entries, yet the
// expected map holds one, with the value 2. The large integer's size 11 is hex for its 17 digits.
std::vector<GoldenValue> BuildDecodeOnlyGoldenValues() {
  return {
      // Never written, read as the text of its hex digits.
      Row("large integer", EncodableValue("1ffffffffffffffff"), "05 11 '1ffffffffffffffff'"),
      Row("short size in the 16-bit form", EncodableValue("a"), "07 fe 0100 'a'"),
      Row("short size in the 32-bit form", EncodableValue("a"), "07 ff 01000000 'a'"),
      Row("padding that is not zero", EncodableValue(1.5),
          std::string("06 01020304050607") + kDoubleOneAndHalf),
      Row("map whose key comes twice keeps the last",
          EncodableValue(EncodableMap{{EncodableValue("k"), EncodableValue(std::int32_t{2})}}),
          "0d 02 0701'k' 03 01000000 0701'k' 03 02000000"),
  };
}

}  // namespace

const std::vector<GoldenValue>& EncodedGoldenValues() {
  // A function-local static is initialised once, even when threads race for the first call, and
  // does not depend on the initialisation order of other files. The returned reference stays valid
  // until the program's statics are destroyed.
  static const std::vector<GoldenValue> rows = BuildEncodedGoldenValues();
  return rows;
}

const std::vector<GoldenValue>& DecodeOnlyGoldenValues() {
  // Built separately from the encoded rows, so asking for one table does not build the other.
  static const std::vector<GoldenValue> rows = BuildDecodeOnlyGoldenValues();
  return rows;
}

}  // namespace codec_test
