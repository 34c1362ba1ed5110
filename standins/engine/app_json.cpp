/*
 * Reads JSON text into AppValue and writes AppValue as JSON text. The parser is a recursive
 * descent over one shared position: ParseValue looks at the next character and hands over to the
 * routine for that kind, and arrays and objects call it again one level deeper. The first failure
 * stores its reason with the current offset and travels up as false, so no partial value is
 * returned. Writing mirrors this: ToJson and JsonArray call each other for nested lists, while
 * strings and floating-point numbers have their own formatters.
 */
#include "standins/engine/app_json.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

namespace standin {

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up do not count as negative and fall under the control
  // character test; they are copied unchanged.
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

// Deeper nesting is refused rather than allowed to exhaust the stack.
constexpr int kMaxDepth = 64;

// Returns the shortest text that reads back as the same double, always with
// a fraction or exponent so that a reader keeps it a float.
std::string JsonDouble(double value) {
  if (!std::isfinite(value)) return "null";
  char text[32];
  // Tries 15 digits first and more only when the text does not read back equal; 17 are enough for
  // any double. So 0.1 stays 0.1, while 0.1 + 0.2 needs all 17 and gives 0.30000000000000004.
  for (int precision = 15; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  std::string out = text;
  // 3.0 prints as "3" and would be parsed back as an int32, so it becomes "3.0"; "1e+20" already
  // has an exponent and is left alone.
  if (out.find_first_of(".eE") == std::string::npos) out += ".0";
  return out;
}

template <typename T>
std::string JsonArray(const std::vector<T>& list) {
  std::string out = "[";
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ",";
    // A float is widened to double first, so its text shows the double's digits: 0.1f comes out as
    // 0.10000000149011612.
    if constexpr (std::is_floating_point_v<T>) {
      out += JsonDouble(static_cast<double>(list[i]));
    } else if constexpr (std::is_same_v<T, AppValue>) {
      out += ToJson(list[i]);
    } else {
      // Bytes are promoted to int here, so they print as numbers and not as characters.
      out += std::to_string(list[i]);
    }
  }
  return out + "]";
}

class Parser {
 public:
  Parser(const std::string& text, std::string& error) : text_(text), error_(error) {}

  // Blank text succeeds as null, but only at the top level; inside an array or after a colon a
  // missing value is an error.
  std::optional<AppValue> ParseDocument() {
    SkipBlanks();
    if (position_ == text_.size()) return AppValue();
    AppValue value;
    if (!ParseValue(value, 0)) return std::nullopt;
    SkipBlanks();
    if (position_ != text_.size()) {
      (void)Fail("text after the value");
      return std::nullopt;
    }
    return value;
  }

 private:
  // Returns false so that callers can fail in one statement. The offset is where reading stopped:
  // for "[1 2]" it is 3, the position of the 2.
  bool Fail(const std::string& why) {
    error_ = why + " at offset " + std::to_string(position_);
    return false;
  }

  void SkipBlanks() {
    while (position_ < text_.size() && (text_[position_] == ' ' || text_[position_] == '\t' ||
                                        text_[position_] == '\n' || text_[position_] == '\r')) {
      ++position_;
    }
  }

  // Skips blanks even when the expected character is absent, which does no harm between tokens.
  // Inside strings ConsumeWord is used instead, as blanks count there.
  bool Consume(char expected) {
    SkipBlanks();
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool ConsumeWord(const char* word) {
    const std::string expected = word;
    // compare() shortens the range at the end of the text, so a cut-off word simply differs. It
    // would throw for a position beyond the end, which the parser never reaches.
    if (text_.compare(position_, expected.size(), expected) != 0) return false;
    position_ += expected.size();
    return true;
  }

  // The outermost value has depth 0, so a value at depth 64 is still read and one at 65 is
  // refused. Words are matched by prefix: "nullx" yields null here, and the caller then rejects
  // the x.
  bool ParseValue(AppValue& value, int depth) {
    SkipBlanks();
    if (depth > kMaxDepth) return Fail("nesting too deep");
    if (position_ == text_.size()) return Fail("missing value");
    const char c = text_[position_];
    if (c == '{') return ParseObject(value, depth);
    if (c == '[') return ParseArray(value, depth);
    if (c == '"') {
      std::string text;
      if (!ParseString(text)) return false;
      value = std::move(text);
      return true;
    }
    if (ConsumeWord("null")) {
      value = AppValue();
      return true;
    }
    if (ConsumeWord("true")) {
      value = true;
      return true;
    }
    if (ConsumeWord("false")) {
      value = false;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(value);
    return Fail("unexpected character");
  }

  // Scans the extent of the number by hand before converting, so that strtod and strtoll see only
  // forms accepted here, not hexadecimal or "inf". A fraction or exponent makes it a double even
  // when the value is whole: 1e2 is 100.0, not an int32.
  bool ParseNumber(AppValue& value) {
    const std::size_t start = position_;
    auto digits = [this] {
      const std::size_t first = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ > first;
    };
    if (text_[position_] == '-') ++position_;
    if (!digits()) return Fail("malformed number");
    bool isFloat = false;
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (!digits()) return Fail("malformed fraction");
      isFloat = true;
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      if (!digits()) return Fail("malformed exponent");
      isFloat = true;
    }
    const std::string number = text_.substr(start, position_ - start);
    if (isFloat) {
      value = std::strtod(number.c_str(), nullptr);
      return true;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a valid number fail.
    errno = 0;
    const long long integer = std::strtoll(number.c_str(), nullptr, 10);
    if (errno == ERANGE) return Fail("integer beyond 64 bits");
    // Picks the narrowest type: 2147483647 becomes an int32, 2147483648 an int64. The type matters
    // because the codec gives each its own tag.
    if (integer >= std::numeric_limits<std::int32_t>::min() &&
        integer <= std::numeric_limits<std::int32_t>::max()) {
      value = static_cast<std::int32_t>(integer);
    } else {
      value = static_cast<std::int64_t>(integer);
    }
    return true;
  }

  bool ParseHex4(unsigned& unit) {
    // The position is at most the text size, so the subtraction cannot wrap.
    if (text_.size() - position_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // The first byte carries the length mark and the top bits, each later byte six more bits under
  // 0x80. U+00E9 becomes C3 A9, and U+1F600 becomes F0 9F 98 80.
  static void AppendUtf8(unsigned codePoint, std::string& out) {
    if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
      out += static_cast<char>(0xC0 | (codePoint >> 6));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
      out += static_cast<char>(0xE0 | (codePoint >> 12));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (codePoint >> 18));
      out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
  }

  // Reads a \u escape (after the "\u"), joining a surrogate pair.
  bool ParseUnicodeEscape(std::string& out) {
    unsigned unit = 0;
    if (!ParseHex4(unit)) return Fail("malformed \\u escape");
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      unsigned low = 0;
      // The second escape must follow at once. Evaluation stops at the first failure, so `low` is
      // compared only after it has been read.
      if (!ConsumeWord("\\u") || !ParseHex4(low) || low < 0xDC00 || low > 0xDFFF) {
        return Fail("unpaired surrogate");
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Fail("unpaired surrogate");
    }
    AppendUtf8(unit, out);
    return true;
  }

  // Expects the position on the opening quote and leaves it after the closing one. Serves both
  // string values and object keys.
  bool ParseString(std::string& out) {
    ++position_;  // the opening quote
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character has nothing to escape; leaving the loop reports the
      // string as unterminated.
      if (position_ == text_.size()) break;
      const char escaped = text_[position_++];
      switch (escaped) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u':
          if (!ParseUnicodeEscape(out)) return false;
          break;
        default: return Fail("unknown escape");
      }
    }
    return Fail("unterminated string");
  }

  // The element is added first and parsed in place. After a comma another value is required, so
  // "[1,]" fails at the bracket.
  bool ParseArray(AppValue& value, int depth) {
    ++position_;  // [
    AppList list;
    if (!Consume(']')) {
      do {
        list.emplace_back();
        if (!ParseValue(list.back(), depth + 1)) return false;
      } while (Consume(','));
      if (!Consume(']')) return Fail("expected , or ]");
    }
    value = std::move(list);
    return true;
  }

  bool ParseObject(AppValue& value, int depth) {
    ++position_;  // {
    AppMap map;
    if (!Consume('}')) {
      do {
        SkipBlanks();
        if (position_ == text_.size() || text_[position_] != '"') return Fail("expected a key");
        std::string key;
        if (!ParseString(key)) return false;
        if (!Consume(':')) return Fail("expected :");
        AppValue member;
        if (!ParseValue(member, depth + 1)) return false;
        // Members are appended without looking for an earlier equal key, so duplicates stay, in
        // text order.
        map.emplace_back(AppValue(std::move(key)), std::move(member));
      } while (Consume(','));
      if (!Consume('}')) return Fail("expected , or }");
    }
    value = std::move(map);
    return true;
  }

  // Both are references, so the parser must not outlive the caller's strings; ParseJson uses it
  // within a single expression.
  const std::string& text_;
  std::string& error_;
  std::size_t position_ = 0;
};

}  // namespace

// `error` is written only on failure; after a success it keeps whatever it held before.
std::optional<AppValue> ParseJson(const std::string& text, std::string& error) {
  return Parser(text, error).ParseDocument();
}

std::string ToJson(const AppValue& value) {
  const auto& data = value.data;
  switch (data.index()) {
    case 1: return std::get<bool>(data) ? "true" : "false";
    case 2: return std::to_string(std::get<std::int32_t>(data));
    case 3: return std::to_string(std::get<std::int64_t>(data));
    case 4: return JsonDouble(std::get<double>(data));
    case 5: return JsonString(std::get<std::string>(data));
    case 6: return JsonArray(std::get<std::vector<std::uint8_t>>(data));
    case 7: return JsonArray(std::get<std::vector<std::int32_t>>(data));
    case 8: return JsonArray(std::get<std::vector<std::int64_t>>(data));
    case 9: return JsonArray(std::get<std::vector<double>>(data));
    case 10: return JsonArray(std::get<AppList>(data));
    case 11: {
      std::string out = "{";
      for (const auto& entry : std::get<AppMap>(data)) {
        // Anything longer than the opening brace means that an entry has been written, so a comma
        // is due.
        if (out.size() > 1) out += ",";
        const auto* key = std::get_if<std::string>(&entry.first.data);
        // Object keys must be strings in JSON, so the int32 key 1 is written as "1" and looks the
        // same as the string key "1".
        out += JsonString(key != nullptr ? *key : ToJson(entry.first));
        out += ":" + ToJson(entry.second);
      }
      return out + "}";
    }
    case 12: return JsonArray(std::get<std::vector<float>>(data));
    default: return "null";
  }
}

}  // namespace standin
