/*
 * Converts in both directions for the codec tests: table text becomes byte vectors, while bytes
 * and decoded values become text for failure messages. PrintTo and ValuePrinter call each other to
 * walk nested lists and maps, writing everything to the one stream handed in.
 */
#include "tests/native/codec/codec_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

namespace codec_test {

Bytes ParseBytes(const std::string& text) {
  Bytes bytes;
  // The loop header does not advance i; each branch moves it past what it consumed: one space, a
  // whole quoted run, or two digits.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '\'') {
      const std::size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) std::abort();  // A broken literal in a test table.
      // Spaces inside quotes are kept as bytes; a quote itself cannot be written this way, since
      // the next one ends the run.
      bytes.insert(bytes.end(), text.begin() + i + 1, text.begin() + end);
      i = end + 1;
    } else {
      // A pair needs no space after it, so "0701'a'" gives 07 01 61, but a space must not split
      // its two digits.
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return bytes;
}

// The parentheses select the count constructor; braces would make a two-element list.
Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

std::string HexText(const Bytes& bytes) {
  std::string text;
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02x ", byte);
    text += pair;
  }
  return text;
}

}  // namespace codec_test

namespace tavolinix_client_wrapper {
namespace {

template <typename T>
void PrintElements(const char* kind, const std::vector<T>& values, std::ostream* out) {
  *out << kind << "[";
  // The unary plus promotes std::uint8_t to int, so 65 prints as "65," and not as "A,".
  for (const T& value : values) *out << +value << ",";
  *out << "]";
}

struct ValuePrinter {
  std::ostream* out;

  void operator()(std::monostate) const { *out << "null"; }
  void operator()(bool value) const { *out << (value ? "true" : "false"); }
  void operator()(std::int32_t value) const { *out << "int32 " << value; }
  void operator()(std::int64_t value) const { *out << "int64 " << value; }
  void operator()(double value) const { *out << "double " << value; }
  void operator()(const std::string& value) const {
    *out << "\"" << value.substr(0, 40) << (value.size() > 40 ? "...\"" : "\"");
  }
  void operator()(const std::vector<std::uint8_t>& value) const { PrintElements("u8", value, out); }
  void operator()(const std::vector<std::int32_t>& value) const { PrintElements("i32", value, out); }
  void operator()(const std::vector<std::int64_t>& value) const { PrintElements("i64", value, out); }
  void operator()(const std::vector<double>& value) const { PrintElements("f64", value, out); }
  void operator()(const std::vector<float>& value) const { PrintElements("f32", value, out); }
  void operator()(const EncodableList& list) const {
    *out << "[";
    for (const EncodableValue& element : list) {
      PrintTo(element, out);
      *out << ",";
    }
    *out << "]";
  }
  void operator()(const EncodableMap& map) const {
    *out << "{";
    for (const auto& [key, value] : map) {
      PrintTo(key, out);
      *out << ":";
      PrintTo(value, out);
      *out << ",";
    }
    *out << "}";
  }
};

}  // namespace

void PrintTo(const EncodableValue& value, std::ostream* out) {
  // The cast hands std::visit the variant base by reference, without copying the value.
  std::visit(ValuePrinter{out}, static_cast<const EncodableValue::super&>(value));
}

}  // namespace tavolinix_client_wrapper
