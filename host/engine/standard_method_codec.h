// flutter::StandardMethodCodec: method calls and reply envelopes in the
// standard wire format. Portable: builds on Linux for sanitizers and fuzzing.
#ifndef TAVOLINIX_HOST_ENGINE_STANDARD_METHOD_CODEC_H_
#define TAVOLINIX_HOST_ENGINE_STANDARD_METHOD_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/engine/client_wrapper_namespace.h"
#include "host/engine/encodable_value.h"
#include "host/engine/method_call.h"
#include "host/engine/method_result.h"

namespace tavolinix_client_wrapper {

class StandardMethodCodec {
 public:
  // Returns the one process-wide instance (default serializer).
  static const StandardMethodCodec& GetInstance();

  // Returns the call's bytes: method name as a string value, then the argument
  // (null when there is none).
  std::vector<std::uint8_t> EncodeMethodCall(const MethodCall& call) const;
  // Returns the decoded call, or null when the bytes are not exactly one call.
  std::unique_ptr<MethodCall> DecodeMethodCall(const std::uint8_t* message,
                                               std::size_t message_size) const;

  // Returns a success envelope carrying `result` (null when absent).
  std::vector<std::uint8_t> EncodeSuccessEnvelope(const EncodableValue* result = nullptr) const;
  // Returns an error envelope: code, message (null when empty), details.
  std::vector<std::uint8_t> EncodeErrorEnvelope(const std::string& error_code,
                                                const std::string& error_message = "",
                                                const EncodableValue* error_details = nullptr) const;

  // Decodes a reply envelope and delivers it to `result`: Success, Error, or
  // NotImplemented for the empty reply. Returns false (delivering nothing) when
  // the bytes are not a valid envelope.
  bool DecodeAndProcessResponseEnvelope(const std::uint8_t* response, std::size_t response_size,
                                        MethodResult* result) const;

 private:
  StandardMethodCodec() = default;
};

}  // namespace tavolinix_client_wrapper

#endif  // TAVOLINIX_HOST_ENGINE_STANDARD_METHOD_CODEC_H_
