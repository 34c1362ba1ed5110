// Single values against the golden vectors, and a round trip of a value that
// holds every alternative at once.
#include <gtest/gtest.h>

#include <limits>

#include "host/engine/standard_codec_serializer.h"
#include "tests/native/codec/golden_values.h"

namespace codec_test {
namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;
using flutter::StandardCodecSerializer;

const StandardCodecSerializer& Serializer() { return StandardCodecSerializer::GetInstance(); }

TEST(ValueCodec, EncodesEachGoldenValueToItsBytes) {
  for (const GoldenValue& row : EncodedGoldenValues()) {
    const Bytes encoded = Serializer().EncodeMessage(row.value);
    // Both hex dumps are cut to 120 characters so that a long value does not flood the failure
    // output.
    EXPECT_EQ(encoded, row.bytes) << row.name << "\n got:  " << HexText(encoded).substr(0, 120)
                                  << "\n want: " << HexText(row.bytes).substr(0, 120);
  }
}

TEST(ValueCodec, DecodesEachGoldenVectorToItsValue) {
  // The decode-only rows appear in this test and not in the encoding one: their bytes must decode
  // to the value, but nothing here asks the encoder to produce them.
  for (const auto* table : {&EncodedGoldenValues(), &DecodeOnlyGoldenValues()}) {
    for (const GoldenValue& row : *table) {
      const std::optional<EncodableValue> decoded =
          Serializer().DecodeMessage(row.bytes.data(), row.bytes.size());
      ASSERT_TRUE(decoded.has_value()) << row.name;
      // Equality compares the alternative too: an int64 stays an int64.
      EXPECT_EQ(*decoded, row.value) << row.name;
    }
  }
}

EncodableValue EveryAlternative() {
  // The text with a NUL needs its explicit length of 10, since a plain C string would end after
  // "nul". -0.0 equals 0.0 under ==, so a sign lost in decoding shows only when the bytes are
  // compared.
  const EncodableList scalars = {
      EncodableValue(),
      EncodableValue(true),
      EncodableValue(false),
      EncodableValue(std::numeric_limits<std::int32_t>::max()),
      EncodableValue(std::numeric_limits<std::int64_t>::max()),
      EncodableValue(-0.0),
      EncodableValue(std::numeric_limits<double>::infinity()),
      EncodableValue("Tavolinix \xe2\x82\xac"),
      EncodableValue(std::string("nul\0inside", 10)),
  };
  // The values sit at the edges of each element type: bytes with the top bit set, the lowest int32
  // and int64, and 1e-40f, a float too small for the normal range.
  const EncodableList typed_lists = {
      EncodableValue(std::vector<std::uint8_t>{0, 128, 255}),
      EncodableValue(std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::min(), 0}),
      EncodableValue(std::vector<std::int64_t>{-1, std::numeric_limits<std::int64_t>::min()}),
      EncodableValue(std::vector<double>{0.1, -2.5e300}),
      EncodableValue(std::vector<float>{0.1f, -3.0f, 1e-40f}),
  };
  // Every alternative as a map key too, each beside an odd-length text so
  // that the aligned ones land on different offsets.
  EncodableMap map;
  for (const auto* group : {&scalars, &typed_lists}) {
    for (const EncodableValue& value : *group) {
      // Assignment would replace the entry of an equal key, so the values in both groups have to
      // differ from each other. Nine scalars and five typed lists give 14 entries here; the two
      // lines below add a list and a map as keys.
      map[value] = EncodableList{EncodableValue("odd"), value};
    }
  }
  map[EncodableValue(scalars)] = EncodableValue(typed_lists);
  map[EncodableValue(EncodableMap{{EncodableValue("nested"), EncodableValue(EncodableMap{})}})] =
      EncodableValue(EncodableList{});
  // The map is moved, so it must not be used after this line; the two lists are const and are
  // copied, here as in the map above.
  return EncodableValue(EncodableList{EncodableValue(std::move(map)), EncodableValue(scalars),
                                      EncodableValue(typed_lists)});
}

TEST(ValueCodec, EveryAlternativeSurvivesARoundTrip) {
  const EncodableValue original = EveryAlternative();
  const Bytes encoded = Serializer().EncodeMessage(original);
  const std::optional<EncodableValue> decoded =
      Serializer().DecodeMessage(encoded.data(), encoded.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, original);
  // The round trip is byte-stable as well.
  EXPECT_EQ(Serializer().EncodeMessage(*decoded), encoded);
}

}  // namespace
}  // namespace codec_test
