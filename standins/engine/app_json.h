// JSON for the scripted application: `invoke` arguments read into codec
// values, and codec values written into transcript lines. Portable: no Win32.
#ifndef TAVOLINIX_STANDINS_ENGINE_APP_JSON_H_
#define TAVOLINIX_STANDINS_ENGINE_APP_JSON_H_

#include <optional>
#include <string>

#include "standins/engine/app_value.h"

namespace standin {

// Returns the value of one JSON text: null, true/false, an integer that fits
// 32 bits as int32, another integer as int64, a number with a fraction or
// exponent as float64, a string, an array as a list, an object as a map with
// string keys. Empty or blank text is null (an `invoke` without argument).
// On malformed text returns none and says why in `error`.
std::optional<AppValue> ParseJson(const std::string& text, std::string& error);

// Returns `utf8` as a quoted JSON string.
std::string JsonString(const std::string& utf8);

// Returns `value` as JSON text: typed lists become arrays of numbers, a map
// key that is not a string becomes the text of its JSON, and a float that
// JSON cannot hold (NaN, infinity) becomes null.
std::string ToJson(const AppValue& value);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_APP_JSON_H_
