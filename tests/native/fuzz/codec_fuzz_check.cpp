// Implements the codec fuzzer's check: decode, encode what decoded, decode
// that again, and compare the two encodings.
#include "tests/native/fuzz/codec_fuzz_check.h"

#include <memory>
#include <utility>
#include <vector>

#include "host/engine/method_call.h"
#include "host/engine/method_result.h"
#include "host/engine/standard_method_codec.h"

namespace codec_fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;
using flutter::EncodableValue;
using flutter::MethodCall;
using flutter::StandardMethodCodec;

const StandardMethodCodec& Codec() { return StandardMethodCodec::GetInstance(); }

// Records each answer as the envelope that carries it, so that answers
// compare as bytes, and counts them.
class EnvelopeRecorder : public flutter::MethodResult {
 public:
  int answers() const { return answers_; }
  const Bytes& envelope() const { return envelope_; }

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    Record(Codec().EncodeSuccessEnvelope(result));
  }
  void ErrorInternal(const std::string& error_code, const std::string& error_message,
                     const EncodableValue* error_details) override {
    Record(Codec().EncodeErrorEnvelope(error_code, error_message, error_details));
  }
  // The empty envelope is the reply that decodes to "not implemented", so this answer survives the
  // round trip too. Only the count tells it from no answer, which leaves the envelope empty as
  // well.
  void NotImplementedInternal() override { Record(Bytes()); }

 private:
  void Record(Bytes envelope) {
    ++answers_;
    envelope_ = std::move(envelope);
  }

  int answers_ = 0;
  Bytes envelope_;
};

std::optional<std::string> CheckMethodCall(const std::uint8_t* bytes, std::size_t size) {
  const std::unique_ptr<MethodCall> call = Codec().DecodeMethodCall(bytes, size);
  // A refused input is no fault.
  if (!call) return std::nullopt;
  if (!call->arguments()) return "a decoded call has no argument, not even null";
  // The two encodings are compared with each other and not with the input, which may use a looser
  // form: "07 fe 0100 61 00" decodes to the call "a" and comes out as "07 01 61 00".
  const Bytes encoded = Codec().EncodeMethodCall(*call);
  const std::unique_ptr<MethodCall> again = Codec().DecodeMethodCall(encoded.data(), encoded.size());
  if (!again) return "a decoded call, encoded again, does not decode";
  if (Codec().EncodeMethodCall(*again) != encoded) {
    return "a decoded call, encoded and decoded again, is a different call";
  }
  return std::nullopt;
}

std::optional<std::string> CheckEnvelope(const std::uint8_t* bytes, std::size_t size) {
  EnvelopeRecorder first;
  const bool decoded = Codec().DecodeAndProcessResponseEnvelope(bytes, size, &first);
  if (!decoded) {
    if (first.answers() != 0) return "a refused envelope still answered the result";
    return std::nullopt;
  }
  if (first.answers() != 1) return "a decoded envelope did not answer the result exactly once";
  EnvelopeRecorder second;
  // Refers to the bytes inside the first recorder. The second decode answers its own recorder, so
  // they stay unchanged for the comparison below.
  const Bytes& encoded = first.envelope();
  if (!Codec().DecodeAndProcessResponseEnvelope(encoded.data(), encoded.size(), &second)) {
    return "a decoded envelope, encoded again, does not decode";
  }
  if (second.answers() != 1 || second.envelope() != encoded) {
    return "a decoded envelope, encoded and decoded again, gives a different answer";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindCodecFault(const std::uint8_t* bytes, std::size_t size) {
  // Most inputs fit one reading at best. A success envelope starts with 00, which as a call is a
  // null method name and is refused; that yields no fault, so the envelope check still runs.
  if (std::optional<std::string> fault = CheckMethodCall(bytes, size)) return fault;
  return CheckEnvelope(bytes, size);
}

}  // namespace codec_fuzz
