// The application side's values: what its own codec reads and writes and what
// its JSON parser makes. Deliberately separate from the host's value type, so
// that a misreading of the format on one side shows up against the other.
// Portable: no Win32.
#ifndef TAVOLINIX_STANDINS_ENGINE_APP_VALUE_H_
#define TAVOLINIX_STANDINS_ENGINE_APP_VALUE_H_

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace standin {

struct AppValue;
using AppList = std::vector<AppValue>;
// Entries in wire order; keys may be any value.
using AppMap = std::vector<std::pair<AppValue, AppValue>>;

struct AppValue {
  // The alternatives in the order of their wire tags (null = 0, true/false,
  // int32 = 3, ...); a large integer (tag 5) is read as its string.
  std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
               std::vector<std::uint8_t>, std::vector<std::int32_t>, std::vector<std::int64_t>,
               std::vector<double>, AppList, AppMap, std::vector<float>>
      data;

  // Implicit, so that tests and tables can write values like literals.
  AppValue() = default;
  template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, AppValue>>>
  AppValue(T value) : data(std::move(value)) {}
  AppValue(const char* text) : data(std::string(text)) {}

  bool operator==(const AppValue& other) const { return data == other.data; }
  bool operator!=(const AppValue& other) const { return !(*this == other); }
};

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_APP_VALUE_H_
