// The application side's own reader and writer of the standard message and
// method codec. Portable: no Win32.
#ifndef TAVOLINIX_STANDINS_ENGINE_APP_CODEC_H_
#define TAVOLINIX_STANDINS_ENGINE_APP_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "standins/engine/app_value.h"

namespace standin {

struct AppMethodCall {
  std::string method;
  AppValue arguments;
};

// A decoded reply envelope.
struct AppReply {
  enum class Kind { kSuccess, kError, kNotImplemented, kUndecodable };
  Kind kind = Kind::kUndecodable;
  AppValue value;                      // kSuccess
  std::string code;                    // kError
  std::optional<std::string> message;  // kError; none when sent as null
  AppValue details;                    // kError
};

// Returns the encoding of a method call: the name as a string, then the arguments.
std::vector<std::uint8_t> EncodeMethodCall(const std::string& method, const AppValue& arguments);

// Appends the encoding of `value` to `out`; padding counts from out's start.
void EncodeValue(const AppValue& value, std::vector<std::uint8_t>& out);

// Returns the one value that `data` holds, or none when it is malformed,
// ends early or has bytes left over.
std::optional<AppValue> DecodeValue(const std::uint8_t* data, std::size_t size);

// Returns the method call that `data` holds, or none when it is not exactly a
// string followed by one value.
std::optional<AppMethodCall> DecodeMethodCall(const std::uint8_t* data, std::size_t size);

// Returns the reply envelope that `data` holds: empty is "not implemented".
AppReply DecodeReply(const std::uint8_t* data, std::size_t size);

// Returns the bytes as lower-case hex, as the transcript writes byte strings.
std::string Hex(const std::uint8_t* data, std::size_t size);

}  // namespace standin

#endif  // TAVOLINIX_STANDINS_ENGINE_APP_CODEC_H_
