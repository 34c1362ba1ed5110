// What callers rely on in the value type itself.
#include "host/engine/encodable_value.h"

#include <gtest/gtest.h>

#include "tests/native/codec/codec_test_support.h"

namespace {

using flutter::EncodableList;
using flutter::EncodableMap;
using flutter::EncodableValue;

// A string literal converts to bool by a built-in conversion, which overload resolution prefers to
// the user-defined one to std::string. Construction and assignment are checked separately, because
// each makes that choice on its own.
TEST(EncodableValue, DefaultIsNullAndTextIsAStringNotABool) {
  EXPECT_TRUE(EncodableValue().IsNull());
  EXPECT_FALSE(EncodableValue(false).IsNull());

  EncodableValue value("playSound");
  ASSERT_NE(std::get_if<std::string>(&value), nullptr);
  EXPECT_EQ(*std::get_if<std::string>(&value), "playSound");
  value = "sounds/new_order.mp3";
  EXPECT_TRUE(std::holds_alternative<std::string>(value));
  value = true;
  EXPECT_TRUE(std::holds_alternative<bool>(value));
}

TEST(EncodableValue, OrdersByAlternativeThenContentSoAnyValueIsAMapKey) {
  // In alternative order; within one alternative, by content.
  const EncodableList ascending = {
      EncodableValue(),
      EncodableValue(false),
      EncodableValue(true),
      EncodableValue(std::int32_t{9}),
      EncodableValue(std::int64_t{1}),
      EncodableValue(-1.0),
      EncodableValue("a"),
      EncodableValue("b"),
      EncodableValue(std::vector<std::uint8_t>{1}),
      EncodableValue(EncodableList{EncodableValue(std::int32_t{1})}),
      EncodableValue(EncodableList{EncodableValue(std::int32_t{2})}),
      EncodableValue(EncodableMap{}),
      EncodableValue(std::vector<float>{}),
  };
  // Neighbours are compared in both directions, so a pair that counted as equal would fail too.
  // The int32 9 before the int64 1 shows that the alternative outranks the number.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
    EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
  }
  // Equal content of different alternatives is different.
  EXPECT_NE(EncodableValue(std::int32_t{1}), EncodableValue(std::int64_t{1}));

  // Thirteen distinct keys must give thirteen entries; writing "a" again replaces its value and
  // adds none. The size is checked before the last lookup because operator[] inserts a missing
  // key.
  EncodableMap map;
  for (const EncodableValue& key : ascending) map[key] = key;
  map[EncodableValue("a")] = EncodableValue("again");
  EXPECT_EQ(map.size(), ascending.size());
  EXPECT_EQ(map[EncodableValue("a")], EncodableValue("again"));
}

}  // namespace
