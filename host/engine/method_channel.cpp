// Implements the method channel and its own MethodResult, which encodes the
// one answer to an incoming call and sends it back through the messenger.
#include "host/engine/method_channel.h"

#include <iostream>
#include <utility>

namespace tavolinix_client_wrapper {
namespace {

// Answers one incoming call. Only the first answer is sent; later ones and a
// missing one are developer errors, reported on standard error.
class ReplyingMethodResult : public MethodResult {
 public:
  ReplyingMethodResult(BinaryReply reply, const StandardMethodCodec* codec)
      : reply_(std::move(reply)), codec_(codec) {}

  ~ReplyingMethodResult() override {
    if (reply_) {
      std::cerr << "Warning: Failed to respond to a message. This is a memory leak." << std::endl;
    }
  }

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    SendReply(codec_->EncodeSuccessEnvelope(result));
  }
  void ErrorInternal(const std::string& error_code, const std::string& error_message,
                     const EncodableValue* error_details) override {
    SendReply(codec_->EncodeErrorEnvelope(error_code, error_message, error_details));
  }
  void NotImplementedInternal() override { SendReply({}); }

 private:
  void SendReply(const std::vector<std::uint8_t>& envelope) {
    if (!reply_) {
      std::cerr << "Error: Only one of Success, Error, or NotImplemented can be called,"
                << " and it can be called exactly once. Ignoring duplicate result." << std::endl;
      return;
    }
    // Emptied before the call, so that the reply counts as sent even if the
    // engine re-enters this result.
    const BinaryReply reply = std::exchange(reply_, nullptr);
    reply(envelope.empty() ? nullptr : envelope.data(), envelope.size());
  }

  // Empty once the answer has gone out.
  BinaryReply reply_;
  const StandardMethodCodec* codec_;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name,
                             const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::InvokeMethod(const std::string& method,
                                 std::unique_ptr<EncodableValue> arguments,
                                 std::unique_ptr<MethodResult> result) {
  const std::vector<std::uint8_t> message =
      codec_->EncodeMethodCall(MethodCall(method, std::move(arguments)));
  if (!result) {
    messenger_->Send(name_, message.data(), message.size());
    return;
  }
  // Shared, because a BinaryReply must be copyable. The reply may come after
  // this channel is gone, so it holds copies of what it needs.
  std::shared_ptr<MethodResult> shared_result(std::move(result));
  BinaryReply reply = [shared_result, codec = codec_, name = name_](const std::uint8_t* data,
                                                                   std::size_t size) {
    if (!codec->DecodeAndProcessResponseEnvelope(data, size, shared_result.get())) {
      std::cerr << "Unable to decode reply to method invocation on channel " << name << std::endl;
    }
  };
  messenger_->Send(name_, message.data(), message.size(), std::move(reply));
}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  BinaryMessageHandler binary_handler = [call_handler = std::move(handler), codec = codec_,
                                         name = name_](const std::uint8_t* message,
                                                       std::size_t message_size, BinaryReply reply) {
    const std::unique_ptr<MethodCall> call = codec->DecodeMethodCall(message, message_size);
    if (!call) {
      std::cerr << "Unable to construct method call from message on channel " << name << std::endl;
      reply(nullptr, 0);
      return;
    }
    call_handler(*call, std::make_unique<ReplyingMethodResult>(std::move(reply), codec));
  };
  messenger_->SetMessageHandler(name_, std::move(binary_handler));
}

}  // namespace tavolinix_client_wrapper
