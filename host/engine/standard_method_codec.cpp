// Implements method calls and reply envelopes on top of the value format.
#include "host/engine/standard_method_codec.h"

#include <iostream>
#include <optional>
#include <utility>

#include "host/engine/byte_streams.h"
#include "host/engine/standard_codec_serializer.h"

namespace tavolinix_client_wrapper {
namespace {

// The first byte of a reply that is not empty.
constexpr std::uint8_t kSuccessEnvelope = 0;
// Shares the first byte with kSuccessEnvelope: DecodeAndProcessResponseEnvelope picks the parser
// by it, so encoder and decoder must agree on both values.
constexpr std::uint8_t kErrorEnvelope = 1;

const StandardCodecSerializer& Serializer() { return StandardCodecSerializer::GetInstance(); }

// Returns `*value`, or null when there is none; never copies.
const EncodableValue& ValueOrNull(const EncodableValue* value) {
  // Static, so the returned reference outlives the call; a local null would dangle.
  static const EncodableValue null_value;
  return value ? *value : null_value;
}

bool IsStringOrNull(const EncodableValue& value) {
  return value.IsNull() || std::holds_alternative<std::string>(value);
}

// Delivers the value after the success byte, which must be the last one.
bool ProcessSuccessEnvelope(ByteStreamReader* stream, MethodResult* result) {
  const std::optional<EncodableValue> value = Serializer().ReadValue(stream);
  // A reply of the single byte 0 fails here, since no value follows it. Both checks come before
  // Success, so a false return means `result` was not called.
  if (!value || stream->remaining() != 0) return false;
  result->Success(*value);
  return true;
}

// Delivers code, message and details. A fourth value, the stack trace that
// senders on other platforms append, is accepted and dropped; anything after
// it makes the envelope undecodable.
bool ProcessErrorEnvelope(ByteStreamReader* stream, MethodResult* result) {
  const std::optional<EncodableValue> code = Serializer().ReadValue(stream);
  // Unlike the message, the code may not be null.
  if (!code || !std::holds_alternative<std::string>(*code)) return false;
  const std::optional<EncodableValue> message = Serializer().ReadValue(stream);
  if (!message || !IsStringOrNull(*message)) return false;
  const std::optional<EncodableValue> details = Serializer().ReadValue(stream);
  // Details may be of any type, null included; only a value that cannot be read fails.
  if (!details) return false;
  if (stream->remaining() != 0) {
    const std::optional<EncodableValue> stack_trace = Serializer().ReadValue(stream);
    if (!stack_trace || !IsStringOrNull(*stack_trace) || stream->remaining() != 0) return false;
  }
  // Null when the message was encoded as null, which then reaches Error as an empty string: the
  // reverse of what EncodeErrorEnvelope writes.
  const std::string* message_text = std::get_if<std::string>(&*message);
  // The code's type was checked above, so the dereference holds. The details pointer refers to a
  // local and is good only until Error returns.
  result->Error(*std::get_if<std::string>(&*code), message_text ? *message_text : std::string(),
                details->IsNull() ? nullptr : &*details);
  return true;
}

}  // namespace

// The instance is built on first use, and the language makes that initialization thread-safe.
const StandardMethodCodec& StandardMethodCodec::GetInstance() {
  static const StandardMethodCodec instance;
  return instance;
}

std::vector<std::uint8_t> StandardMethodCodec::EncodeMethodCall(const MethodCall& call) const {
  std::vector<std::uint8_t> message;
  ByteStreamWriter stream(&message);
  Serializer().WriteValue(EncodableValue(call.method_name()), &stream);
  // The two values follow each other with no count or separator, so DecodeMethodCall has to read
  // them in this same order.
  Serializer().WriteValue(ValueOrNull(call.arguments()), &stream);
  return message;
}

std::unique_ptr<MethodCall> StandardMethodCodec::DecodeMethodCall(const std::uint8_t* message,
                                                                  std::size_t message_size) const {
  ByteStreamReader stream(message, message_size);
  // Not const, so that the string inside can be moved into the call at the end.
  std::optional<EncodableValue> name = Serializer().ReadValue(&stream);
  if (!name) return nullptr;
  std::string* method_name = std::get_if<std::string>(&*name);
  if (!method_name) {
    std::cerr << "Invalid method call; method name is not a string." << std::endl;
    return nullptr;
  }
  std::optional<EncodableValue> arguments = Serializer().ReadValue(&stream);
  if (!arguments || stream.remaining() != 0) return nullptr;
  // Always present after decoding: a call without arguments carries null.
  return std::make_unique<MethodCall>(std::move(*method_name),
                                      std::make_unique<EncodableValue>(std::move(*arguments)));
}

std::vector<std::uint8_t> StandardMethodCodec::EncodeSuccessEnvelope(
    const EncodableValue* result) const {
  std::vector<std::uint8_t> envelope;
  ByteStreamWriter stream(&envelope);
  // A bare byte, not an encoded value. It keeps even a null result from being an empty reply,
  // which means not implemented.
  stream.WriteByte(kSuccessEnvelope);
  Serializer().WriteValue(ValueOrNull(result), &stream);
  return envelope;
}

std::vector<std::uint8_t> StandardMethodCodec::EncodeErrorEnvelope(
    const std::string& error_code, const std::string& error_message,
    const EncodableValue* error_details) const {
  std::vector<std::uint8_t> envelope;
  ByteStreamWriter stream(&envelope);
  stream.WriteByte(kErrorEnvelope);
  Serializer().WriteValue(EncodableValue(error_code), &stream);
  // An empty message and a missing one look the same on the wire; both decode to an empty string.
  Serializer().WriteValue(error_message.empty() ? EncodableValue() : EncodableValue(error_message),
                          &stream);
  Serializer().WriteValue(ValueOrNull(error_details), &stream);
  return envelope;
}

bool StandardMethodCodec::DecodeAndProcessResponseEnvelope(const std::uint8_t* response,
                                                           std::size_t response_size,
                                                           MethodResult* result) const {
  // Tested before anything is read, as an empty reply has no kind byte.
  if (response_size == 0) {
    result->NotImplemented();
    return true;
  }
  ByteStreamReader stream(response, response_size);
  std::uint8_t kind = 0;
  (void)stream.ReadScalar(&kind);  // Cannot fail: the reply is not empty.
  // The stream now stands just past the kind byte, where the first encoded value starts.
  if (kind == kSuccessEnvelope) return ProcessSuccessEnvelope(&stream, result);
  if (kind == kErrorEnvelope) return ProcessErrorEnvelope(&stream, result);
  // Any other first byte, 2 for instance, is refused without calling `result`.
  return false;
}

}  // namespace tavolinix_client_wrapper
