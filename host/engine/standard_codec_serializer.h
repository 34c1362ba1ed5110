// flutter::StandardCodecSerializer: values in the standard message codec's
// wire format (tags, sizes, alignment padding).
//
// Decoding reports malformed input through its result and never reads past
// the input or allocates more than the input can hold. Portable: builds on
// Linux for sanitizers and fuzzing; DecodeMessage is the entry point for
// raw bytes.
#ifndef TAVOLINIX_HOST_ENGINE_STANDARD_CODEC_SERIALIZER_H_
#define TAVOLINIX_HOST_ENGINE_STANDARD_CODEC_SERIALIZER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/engine/byte_streams.h"
#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/encodable_value.h"

namespace tavolinix_client_wrapper {

class StandardCodecSerializer {
 public:
  // Lists and maps nested deeper than this are refused when decoding, so that
  // a hostile message cannot exhaust the stack.
  static constexpr int kMaxNestingDepth = 256;

  // Returns the one process-wide instance.
  static const StandardCodecSerializer& GetInstance();

  // Returns the bytes of a message holding `value`.
  std::vector<std::uint8_t> EncodeMessage(const EncodableValue& value) const;
  // Returns the value of a message holding exactly one value, or nothing when
  // the bytes are malformed, end early or go on after the value.
  std::optional<EncodableValue> DecodeMessage(const std::uint8_t* message,
                                              std::size_t message_size) const;

  // Appends `value` to the message that `stream` writes.
  void WriteValue(const EncodableValue& value, ByteStreamWriter* stream) const;
  // Reads the next value, or returns nothing when the bytes are malformed or
  // end early (the stream's position is then unspecified).
  std::optional<EncodableValue> ReadValue(ByteStreamReader* stream) const;

 private:
  StandardCodecSerializer() = default;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_STANDARD_CODEC_SERIALIZER_H_
