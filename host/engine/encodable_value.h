// flutter::EncodableValue: one value of the standard message codec.
//
// Implements the value type (its alternatives in the order of the codec's
// value kinds), the list and map types made of it, and the ordering that lets
// a value be a map key. Portable: builds on Linux for sanitizers and fuzzing.
#ifndef TAVOLINIX_HOST_ENGINE_ENCODABLE_VALUE_H_
#define TAVOLINIX_HOST_ENGINE_ENCODABLE_VALUE_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "host/engine/client_wrapper_namespace.h"

namespace tavolinix_client_wrapper {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
// NOTE: a map of a type that is still incomplete here; the standard libraries
// we build with (libstdc++, libc++, MSVC's) all accept it.
using EncodableMap = std::map<EncodableValue, EncodableValue>;

namespace internal {

// Null, bool, 32-bit int, 64-bit int, double, UTF-8 string, byte list, 32-bit
// int list, 64-bit int list, double list, list, map, float list.
using EncodableValueVariant =
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                 std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
                 std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

// Orders numbers with every NaN after all others and equivalent to any other
// NaN. NOTE: the built-in < is false both ways between a NaN and a number, so
// map keys holding NaNs (in a list, say) could order in a cycle, and a
// decoded map would then depend on the order its entries arrived in.
template <typename Number>
bool NumberLess(Number lhs, Number rhs) {
  if (std::isnan(lhs)) return false;
  return std::isnan(rhs) || lhs < rhs;
}

template <typename Number>
bool NumberListLess(const std::vector<Number>& lhs, const std::vector<Number>& rhs) {
  return std::lexicographical_compare(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(),
                                      NumberLess<Number>);
}

}  // namespace internal

// A std::variant with a name, so that callers use std::get_if,
// std::holds_alternative and index() on it directly. Default-constructed, it
// holds null.
class EncodableValue : public internal::EncodableValueVariant {
 public:
  using super = internal::EncodableValueVariant;
  using super::super;
  using super::operator=;

  EncodableValue() = default;

  // NOTE: without these a string literal would pick the bool alternative, the
  // only one a pointer converts to.
  explicit EncodableValue(const char* text) : super(std::string(text)) {}
  EncodableValue& operator=(const char* text) {
    super::operator=(std::string(text));
    return *this;
  }

  // Returns true when the value is null.
  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }

  // Orders first by alternative, then by content: what std::map keys need.
  // Floating-point content goes through internal::NumberLess; lists and maps
  // reach it through this operator for their elements.
  friend bool operator<(const EncodableValue& lhs, const EncodableValue& rhs) {
    if (lhs.index() == rhs.index()) {
      if (const auto* number = std::get_if<double>(&lhs)) {
        return internal::NumberLess(*number, *std::get_if<double>(&rhs));
      }
      if (const auto* numbers = std::get_if<std::vector<double>>(&lhs)) {
        return internal::NumberListLess(*numbers, *std::get_if<std::vector<double>>(&rhs));
      }
      if (const auto* numbers = std::get_if<std::vector<float>>(&lhs)) {
        return internal::NumberListLess(*numbers, *std::get_if<std::vector<float>>(&rhs));
      }
    }
    return static_cast<const super&>(lhs) < static_cast<const super&>(rhs);
  }
  friend bool operator==(const EncodableValue& lhs, const EncodableValue& rhs) {
    return static_cast<const super&>(lhs) == static_cast<const super&>(rhs);
  }
  friend bool operator!=(const EncodableValue& lhs, const EncodableValue& rhs) {
    return !(lhs == rhs);
  }
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_ENCODABLE_VALUE_H_
