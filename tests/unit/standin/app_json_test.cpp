// JSON of the scripted application: `invoke` arguments into codec values,
// codec values into transcript fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "standins/engine/app_json.h"

namespace {

using standin::AppList;
using standin::AppMap;
using standin::AppValue;

// Blank text counts as null, so an invoke without arguments needs no special case. A whole number
// takes the smaller type it fits: 2147483647 is an int32 and 2147483648 an int64. A fraction or
// exponent makes a double even when the value is whole, as in 2.0 and 1e3.
TEST(AppJson, ParsesIntoCodecValues) {
  struct Case {
    const char* text;
    AppValue expected;
  };
  const Case cases[] = {
      {"", AppValue()},
      {"  ", AppValue()},
      {"null", AppValue()},
      {"true", true},
      {" false ", false},
      {"0", std::int32_t{0}},
      {"-2147483648", std::int32_t{-2147483647 - 1}},
      {"2147483647", std::int32_t{2147483647}},
      {"2147483648", std::int64_t{2147483648LL}},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"1.5", 1.5},
      {"2.0", 2.0},
      {"1e3", 1000.0},
      {"-2.5E-1", -0.25},
      {"\"sounds/new_order.wav\"", "sounds/new_order.wav"},
      {"\"a\\\"b\\\\c\\/d\\n\\t\"", "a\"b\\c/d\n\t"},
      {"\"\\u00e4\\u20ac\\ud83d\\ude00\"", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80"},
      {"\"\xc3\xa4\"", "\xc3\xa4"},
      {"[]", AppList{}},
      {"[1, \"x\", [null]]", AppList{std::int32_t{1}, "x", AppList{AppValue()}}},
      {"{}", AppMap{}},
      {"{\"b\": 1, \"a\": {\"c\": []}}",
       AppMap{{"b", std::int32_t{1}}, {"a", AppMap{{"c", AppList{}}}}}},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto parsed = standin::ParseJson(c.text, error);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << error;
    // Goes through the codec value's own equality, so 1 read as a double would not pass for an
    // int32.
    EXPECT_TRUE(*parsed == c.expected) << c.text << " gave " << standin::ToJson(*parsed);
  }
}

TEST(AppJson, RefusesMalformedText) {
  // One hundred open brackets must end in an error and not in ever deeper recursion.
  std::string deep(100, '[');
  // Among the less obvious ones: half a surrogate pair cannot become UTF-8, a raw tab inside a
  // string must be escaped, and twenty nines exceed int64 and are refused, not rounded to a
  // double.
  for (const std::string& text :
       {std::string("{"), std::string("[1,]"), std::string("[1 2]"), std::string("tru"),
        std::string("1 2"), std::string("-"), std::string("1."), std::string("1e"),
        std::string("\"open"), std::string("\"\\x\""), std::string("\"\\ud800\""),
        std::string("\"\\udc00\""), std::string("\"tab\there\""), std::string("{1: 2}"),
        std::string("{\"a\" 1}"), std::string("99999999999999999999"), std::string("'a'"), deep}) {
    std::string error;
    EXPECT_FALSE(standin::ParseJson(text, error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(AppJson, WritesValuesForTheTranscript) {
  struct Case {
    AppValue value;
    const char* json;
  };
  // A double keeps its ".0" so that it stays a double when read back. JSON has no NaN or infinity,
  // so both become null. Map keys must be strings in JSON, so other keys are written as their own
  // JSON text in quotes: 1 becomes "1" and an empty list "[]".
  const Case cases[] = {
      {AppValue(), "null"},
      {true, "true"},
      {std::int32_t{-7}, "-7"},
      {std::int64_t{5000000000}, "5000000000"},
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5e-10, "-2.5e-10"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {"q\"\\\n\x01", "\"q\\\"\\\\\\n\\u0001\""},
      {std::vector<std::uint8_t>{0, 255}, "[0,255]"},
      {std::vector<std::int32_t>{-1}, "[-1]"},
      {std::vector<std::int64_t>{}, "[]"},
      {std::vector<double>{0.5}, "[0.5]"},
      {std::vector<float>{0.25f}, "[0.25]"},
      {AppList{AppValue(), "x"}, "[null,\"x\"]"},
      {AppMap{{"k", false}, {std::int32_t{1}, "one"}, {AppList{}, AppValue()}},
       "{\"k\":false,\"1\":\"one\",\"[]\":null}"},
  };
  for (const Case& c : cases) EXPECT_EQ(standin::ToJson(c.value), c.json);
}

TEST(AppJson, WrittenTextReadsBackAsTheSameValue) {
  // Holds values whose type survives the trip. 1 << 40 is beyond int32 and so returns as int64,
  // whereas a small int64 such as 1 would return as int32, and a typed list as a plain one.
  const AppValue value = AppMap{{"list", AppList{std::int32_t{1}, std::int64_t{1} << 40, 0.1, "\xc3\xa4"}},
                                {"nested", AppMap{{"t", true}}}};
  std::string error;
  const auto parsed = standin::ParseJson(standin::ToJson(value), error);
  ASSERT_TRUE(parsed.has_value()) << error;
  EXPECT_TRUE(*parsed == value);
}

}  // namespace
